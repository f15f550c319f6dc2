/*
 * Builds each dialog as a local, runs it modally and turns its outcome into a plain value: an
 * answer id, a path, a string or nullopt. For a message box the flags are read twice, first for
 * the style bits that decide which buttons exist, then for their labels, and the dialog's answer
 * is mapped back to an id at the end. Style and labels must agree, since the label setter is
 * chosen from the style. Nothing is kept between calls.
 */
#include "platform/wx/message_boxes.h"

#include "common/shown_text.h"
#include "platform/wx/toolkit.h"

#include <gtk/gtk.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/statbmp.h>

namespace platform::wx {

long message_box_style(unsigned flags) {
  long style = wxCENTRE;
  for (const box_button& b : box_buttons(flags)) {
    switch (b.answer) {
      case id_yes:
        // wxYES_NO brings both buttons, so the No entry sets no bit of its own and falls to the
        // default.
        style |= wxYES_NO;
        break;
      case id_cancel:
        style |= wxCANCEL;
        break;
      case id_ok:
        style |= wxOK;
        break;
      default:
        break;
    }
  }
  switch (icon_of(flags)) {
    case box_icon::error:
      style |= wxICON_ERROR;
      break;
    case box_icon::question:
      style |= wxICON_QUESTION;
      break;
    case box_icon::warning:
      style |= wxICON_WARNING;
      break;
    case box_icon::information:
      style |= wxICON_INFORMATION;
      break;
    case box_icon::none:
      // No icon bit at all: the generic dialog asks the art provider for an
      // icon whenever one is set, and the provider knows none for wxICON_NONE.
      break;
  }
  return style;
}

int show_message_box(wxWindow* parent, std::string_view text, std::string_view caption, unsigned flags) {
  // Only the low four bits are compared with mb_yesno and mb_ok below: flags of 0x14 leave 4,
  // whatever icon was asked for.
  const unsigned buttons = flags & 0xF;
  const long style = message_box_style(flags);
  wxString yes, no, ok, cancel;
  for (const box_button& b : box_buttons(flags)) {
    switch (b.answer) {
      case id_yes:
        yes = wx_text(b.label);
        break;
      case id_no:
        no = wx_text(b.label);
        break;
      case id_cancel:
        cancel = wx_text(b.label);
        break;
      default:
        ok = wx_text(b.label);
        break;
    }
  }
  // The toolkit's own message dialog shows no icon under GTK 3 and labels its
  // buttons in the user's locale; the generic one does neither. A name in the
  // text shows its controls escaped, as on a terminal.
  wxGenericMessageDialog box(parent, wx_text(common::shown_lines(text)), wx_text(common::shown_text(caption)), style);
  // wxYES_NO is tested first because a box with Yes, No and Cancel has wxCANCEL set too; the other
  // way round it would be given the labels for OK and Cancel.
  if (style & wxYES_NO) {
    if (style & wxCANCEL)
      box.SetYesNoCancelLabels(yes, no, cancel);
    else
      box.SetYesNoLabels(yes, no);
  } else if (style & wxCANCEL) {
    box.SetOKCancelLabels(ok, cancel);
  } else {
    box.SetOKLabel(ok);
  }
  switch (box.ShowModal()) {
    case wxID_YES:
      return id_yes;
    case wxID_NO:
      return id_no;
    case wxID_CANCEL:
      // A box without a cancel button closed by the window frame gives the answer that stops.
      if (buttons == mb_yesno) return id_no;
      if (buttons == mb_ok) return id_ok;
      return id_cancel;
    default:
      return id_ok;
  }
}

std::optional<std::filesystem::path> pick_file(wxWindow* parent, std::string_view title, std::string_view ok_label,
                                               const std::vector<file_filter>& filters) {
  wxString wildcard;
  // The toolkit reads the wildcard as descriptions and patterns in turn, split at '|'. A bar
  // inside a description would shift the fields after it, so "a|b" goes in as "a/b".
  for (const auto& f : filters) {
    std::string desc = f.description;
    for (char& c : desc)
      if (c == '|') c = '/';
    if (!wildcard.empty()) wildcard += '|';
    wildcard += wx_text(desc) + '|' + wx_text(any_case_pattern(f.pattern));
  }
  if (wildcard.empty()) wildcard = "*";
  wxFileDialog dlg(parent, wx_text(title), wxString(), wxString(), wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (!ok_label.empty()) {
    // The button is relabelled in the native dialog before it runs; where no such button is found,
    // the toolkit's own label stays. The std::string supplies the terminating zero that a
    // string_view may lack.
    GtkWidget* native = dlg.GetHandle();
    if (native && GTK_IS_DIALOG(native)) {
      GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(native), GTK_RESPONSE_ACCEPT);
      if (ok && GTK_IS_BUTTON(ok)) gtk_button_set_label(GTK_BUTTON(ok), std::string(ok_label).c_str());
    }
  }
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = dlg.GetPath().utf8_string();
  if (path.empty()) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> pick_folder(wxWindow* parent, std::string_view title,
                                                 const std::filesystem::path& start) {
  wxDirDialog dlg(parent, wx_text(title), wxString::FromUTF8(start.string()), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = dlg.GetPath().utf8_string();
  if (path.empty()) return std::nullopt;  // nothing on disk behind the pick
  return std::filesystem::path(path);
}

std::optional<std::string> pick_from_list(wxWindow* parent, std::string_view title,
                                          const std::vector<std::string>& choices) {
  wxArrayString items;
  for (const auto& c : choices) items.Add(wxString::FromUTF8(c));
  wxSingleChoiceDialog dlg(parent, wx_text(title), wx_text(title), items);
  // The items were added in the order of `choices`, so the selection indexes it directly and the
  // caller gets its own bytes back, not the converted text.
  if (dlg.ShowModal() != wxID_OK || dlg.GetSelection() == wxNOT_FOUND) return std::nullopt;
  return choices[static_cast<std::size_t>(dlg.GetSelection())];
}

void show_about(wxWindow* parent, std::string_view program_name, std::span<const unsigned char> icon_png) {
  // No system menu, so no close box; OK is the only way out.
  wxDialog dlg(parent, wxID_ANY, wx_text(about_box_caption), wxDefaultPosition, wxDefaultSize, wxCAPTION);
  auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
  auto* row = toolkit_owned<wxBoxSizer>(wxHORIZONTAL);
  wxBitmap icon = bitmap_from_png(icon_png);
  if (icon.IsOk()) row->Add(toolkit_owned<wxStaticBitmap>(&dlg, wxID_ANY, icon), 0, wxALL, 12);
  auto* name = toolkit_owned<wxStaticText>(&dlg, wxID_ANY, wx_text(program_name));
  name->SetFont(name->GetFont().Bold().Scaled(1.3f));
  row->Add(name, 0, wxALIGN_CENTER_VERTICAL | wxALL, 12);
  sizer->Add(row, 0, wxEXPAND);
  auto* ok = toolkit_owned<wxButton>(&dlg, wxID_OK, "OK");
  sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 12);
  dlg.SetSizerAndFit(sizer);
  // By default Escape stands for the affirmative button when there is no Cancel; wxID_NONE turns
  // that off. OK ends the modal loop without a close event, so the veto below does not hold it
  // back.
  dlg.SetEscapeId(wxID_NONE);
  dlg.SetAffirmativeId(wxID_OK);
  dlg.Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  ok->SetDefault();
  ok->SetFocus();
  dlg.CentreOnScreen();
  dlg.ShowModal();
}

}  // namespace platform::wx
