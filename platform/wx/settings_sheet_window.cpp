/*
 * Runs the settings pages as a modal property sheet and keeps a page model and its controls in
 * step. A page is filled the first time it is shown: the events object fills the model, the model
 * is written to the controls, and only then do the controls get handlers. After that, a change by
 * the user is read into the model, passed on as a command, and the whole page is written back,
 * since the command may have altered other controls. A flag held during the write-back keeps the
 * handlers from answering their own updates. OK reads the visited pages once more before the sheet
 * goes.
 */
#include "platform/wx/settings_sheet_window.h"

#include "platform/wx/toolkit.h"

#include <wx/bookctrl.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/propdlg.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include <algorithm>

namespace platform::wx {
namespace {

// Where each control sits: boxes in two columns, as the pages were first drawn.
// Sizes are dialog units; 0 leaves the toolkit's own (spin boxes need more than
// the old edit and arrows took).
struct placed {
  // Both the key for finding the control in the page model and the window id that FindWindow looks
  // up later.
  int id;
  int width = 0, height = 0;
};

struct group_layout {
  const char* caption;  // null: no box
  int column;
  int grid_columns;  // buttons always take a row of their own below the grid
  std::vector<placed> controls;
};

// Indexed like the pages given to the sheet, so the order here must match theirs. A page control
// whose id has no place here gets no window, while write and read dereference the window they look
// up.
const std::vector<std::vector<group_layout>>& page_layouts() {
  static const std::vector<std::vector<group_layout>> layouts = {
      {{"画面", 0, 1, {{2000, 70}}},
       {"スピード", 0, 1, {{2010, 70}, {2011, 70}}},
       {"主人公名", 1, 2, {{2020, 40}, {2021, 40}, {2022, 40}, {2023, 40}, {2024, 85}}}},
      {{"種類", 0, 1, {{2100, 80}, {2101, 80}, {2102, 80}, {2103, 50}}}, {nullptr, 1, 1, {{2110, 100, 100}}}},
      {{"CD", 0, 1, {{2200, 50}}},
       {"ログ", 0, 1, {{2210, 50}, {2211, 50}}},
       {"画像", 1, 1, {{2220}}},
       {"エフェクト", 1, 1, {{2230}, {2232, 50}}}},
  };
  return layouts;
}

// Kinds whose window has no room for a caption, so build_page puts a text above them. Check boxes
// and buttons carry their own label.
bool labelled_apart(sheet_control_kind kind) {
  return kind == sheet_control_kind::list || kind == sheet_control_kind::combo || kind == sheet_control_kind::edit ||
         kind == sheet_control_kind::spin || kind == sheet_control_kind::preview;
}

wxArrayString wx_texts(const std::vector<std::string>& texts) {
  wxArrayString out;
  for (const auto& t : texts) out.Add(wx_text(t));
  return out;
}

std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Keeps references to the pages, the events and the paint callback, not copies, so all three must
// outlive the sheet.
class property_sheet : public wxPropertySheetDialog {
 public:
  property_sheet(wxWindow* parent, const std::string& caption, std::vector<sheet_page>& pages, sheet_events& events,
                 const std::function<void(int, int, int, int)>& painted)
      : pages_(pages), events_(events), painted_(painted), visited_(pages.size(), false) {
    Create(parent, wxID_ANY, wx_text(caption));
    CreateButtons(wxOK | wxCANCEL);
    const auto& layouts = page_layouts();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      auto* panel = toolkit_owned<wxPanel>(GetBookCtrl(), wxID_ANY);
      build_page(panel, pages_[i], i < layouts.size() ? layouts[i] : std::vector<group_layout>{});
      // build_page sets preview_ when it makes a preview, so the first page after which it is
      // non-null is the one that holds it. A preview on the second page gives 1, and later pages
      // leave that alone.
      if (preview_ != nullptr && preview_page_ < 0) preview_page_ = static_cast<int>(i);
      GetBookCtrl()->AddPage(panel, wx_text(pages_[i].caption));
    }
    LayoutDialog();
    CentreOnParent();
    // Bound after the pages are added, so adding them cannot run visit through this handler; the
    // first page is visited explicitly at the end.
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
      if (e.GetSelection() >= 0) visit(e.GetSelection());
      e.Skip();
    });
    // Enter anywhere but on a button presses OK, the default button.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      bool enter = e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER;
      // With the focus on a button, Enter is left to that button, so Cancel still cancels. No
      // focus at all counts as not being on a button.
      if (enter && !e.HasAnyModifiers() && dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
        EndModal(wxID_OK);
        return;
      }
      e.Skip();
    });
    visit(0);
  }

  // The controls of the pages shown, into the model, for the pages' apply.
  void read_visited() {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      // The controls of a page never shown still have their creation values, such as a spin box at
      // its low bound; reading them would overwrite the model with those.
      if (!visited_[i]) continue;
      for (auto& c : pages_[i].controls) read(c);
    }
  }

 private:
  void build_page(wxPanel* panel, sheet_page& page, const std::vector<group_layout>& layout) {
    auto* columns = toolkit_owned<wxBoxSizer>(wxHORIZONTAL);
    // A group's column indexes this array, so it must be 0 or 1.
    wxBoxSizer* column[2] = {toolkit_owned<wxBoxSizer>(wxVERTICAL), toolkit_owned<wxBoxSizer>(wxVERTICAL)};
    columns->Add(column[0], 0, wxALL, 5);
    columns->Add(column[1], 0, wxALL, 5);
    for (const auto& group : layout) {
      wxSizer* box = nullptr;
      wxWindow* owner = panel;
      if (group.caption != nullptr) {
        auto* s = toolkit_owned<wxStaticBoxSizer>(wxVERTICAL, panel, wx_text(group.caption));
        // Controls inside a captioned group are children of its box, not of the panel.
        owner = s->GetStaticBox();
        box = s;
      } else {
        box = toolkit_owned<wxBoxSizer>(wxVERTICAL);
      }
      // Cells fill row by row: five controls in two grid columns make rows of two, two and one.
      auto* grid = toolkit_owned<wxFlexGridSizer>(group.grid_columns, 4, 8);
      box->Add(grid, 0, wxALL, 4);
      for (const auto& p : group.controls) {
        sheet_control* c = page.find(p.id);
        // A place whose id the page does not have is left out, and the following controls move up
        // into its cell.
        if (c == nullptr) continue;
        wxWindow* w = make_control(owner, *c, p);
        if (c->kind == sheet_control_kind::button) {
          box->Add(w, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 4);
        } else if (labelled_apart(c->kind)) {
          auto* cell = toolkit_owned<wxBoxSizer>(wxVERTICAL);
          cell->Add(toolkit_owned<wxStaticText>(owner, wxID_ANY, wx_text(c->label)), 0, wxBOTTOM, 2);
          cell->Add(w, 0, c->kind == sheet_control_kind::preview ? 0 : wxEXPAND);
          grid->Add(cell);
        } else {
          grid->Add(w);
        }
      }
      column[group.column]->Add(box, 0, wxEXPAND | wxBOTTOM, 5);
    }
    panel->SetSizer(columns);
  }

  wxWindow* make_control(wxWindow* owner, const sheet_control& c, const placed& p) {
    // Width and height are converted separately, and -1 leaves that direction to the toolkit: a
    // place of 50 by 0 fixes the width alone.
    wxSize size(p.width > 0 ? ConvertDialogToPixels(wxSize(p.width, 0)).x : -1,
                p.height > 0 ? ConvertDialogToPixels(wxSize(0, p.height)).y : -1);
    wxWindow* w = nullptr;
    switch (c.kind) {
      case sheet_control_kind::check:
        w = toolkit_owned<wxCheckBox>(owner, c.id, wx_text(c.label), wxDefaultPosition, size);
        break;
      case sheet_control_kind::list:
        w = toolkit_owned<wxChoice>(owner, c.id, wxDefaultPosition, size);
        break;
      case sheet_control_kind::combo:
        w = toolkit_owned<wxComboBox>(owner, c.id, wxString(), wxDefaultPosition, size, wxArrayString(),
                                      wxCB_DROPDOWN | (c.sorted ? wxCB_SORT : 0));
        break;
      case sheet_control_kind::edit:
        w = toolkit_owned<wxTextCtrl>(owner, c.id, wxString(), wxDefaultPosition, size);
        break;
      case sheet_control_kind::spin:
        // Starts at the low bound so that the first value is in range; visit writes the real
        // number.
        w = toolkit_owned<wxSpinCtrl>(owner, c.id, wxString(), wxDefaultPosition, size, wxSP_ARROW_KEYS, c.low, c.high,
                                      c.low);
        break;
      case sheet_control_kind::button:
        w = toolkit_owned<wxButton>(owner, c.id, wx_text(c.label), wxDefaultPosition, size);
        break;
      case sheet_control_kind::preview:
        w = toolkit_owned<wxWindow>(owner, c.id, wxDefaultPosition, size, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE);
        w->SetMinSize(size);
        // The paint handler draws the whole picture, so the toolkit need not erase the background
        // first, which would flicker.
        w->SetBackgroundStyle(wxBG_STYLE_PAINT);
        w->Bind(wxEVT_PAINT, [this, w](wxPaintEvent&) { paint_preview(w); });
        preview_ = w;
        break;
    }
    return w;
  }

  // First showing: the model fills the page, the controls take its entries and
  // states, and only then are their handlers bound.
  void visit(int index) {
    // Each page is filled once; coming back to it later keeps what the user has entered.
    if (index < 0 || index >= static_cast<int>(pages_.size()) || visited_[index]) return;
    visited_[index] = true;
    sheet_page& page = pages_[index];
    // Must come before the controls are filled, as it may change the entries and states copied
    // below.
    events_.page_shown(index, page);
    filling_ = true;
    for (const auto& c : page.controls) {
      if (c.kind == sheet_control_kind::list) {
        // The entries go in before write, which checks the selection against the number of entries
        // in the control.
        control<wxChoice>(c.id)->Set(wx_texts(c.entries));
      } else if (c.kind == sheet_control_kind::combo) {
        control<wxComboBox>(c.id)->Set(wx_texts(c.entries));
      }
      write(c);
    }
    filling_ = false;
    for (const auto& c : page.controls) bind(index, c);
  }

  template <class T>
  T* control(int id) {
    // Null when the id has no window or the window is of another type. Callers do not test for it,
    // so T must match the kind that make_control used for this id.
    return dynamic_cast<T*>(FindWindow(id));
  }

  void bind(int index, const sheet_control& c) {
    wxWindow* w = FindWindow(c.id);
    if (w == nullptr) return;
    // Captures the page index and the id rather than a reference to the control, and looks the
    // control up again at each event.
    auto take = [this, index, id = c.id](wxEvent& e) {
      e.Skip();
      if (filling_) return;
      sheet_page& page = pages_[index];
      sheet_control* changed = page.find(id);
      if (changed == nullptr) return;
      // The model has to hold the new value before the command runs, because the handler is given
      // the page and not the control's window.
      read(*changed);
      events_.command(index, page, id);
      filling_ = true;
      for (const auto& other : page.controls) write(other);
      filling_ = false;
      // The model drops its preview when the face or the flags change.
      if (preview_ != nullptr && index == preview_page_) preview_->Refresh();
    };
    switch (c.kind) {
      case sheet_control_kind::check:
        w->Bind(wxEVT_CHECKBOX, take);
        break;
      case sheet_control_kind::list:
        w->Bind(wxEVT_CHOICE, take);
        break;
      case sheet_control_kind::combo:
        w->Bind(wxEVT_COMBOBOX, take);
        // A combo changes by picking from the list or by typing, and both must reach the model.
        w->Bind(wxEVT_TEXT, take);
        break;
      case sheet_control_kind::edit:
        w->Bind(wxEVT_TEXT, take);
        break;
      case sheet_control_kind::spin:
        w->Bind(wxEVT_SPINCTRL, take);
        break;
      case sheet_control_kind::button:
        w->Bind(wxEVT_BUTTON, take);
        break;
      case sheet_control_kind::preview:
        break;
    }
  }

  // Model → control.
  void write(const sheet_control& c) {
    switch (c.kind) {
      case sheet_control_kind::check:
        control<wxCheckBox>(c.id)->SetValue(c.checked);
        break;
      case sheet_control_kind::list: {
        auto* list = control<wxChoice>(c.id);
        // An index outside the list shows no selection: with three entries, both -1 and 3 do.
        list->SetSelection(c.selection >= 0 && c.selection < static_cast<int>(list->GetCount()) ? c.selection
                                                                                                : wxNOT_FOUND);
        break;
      }
      case sheet_control_kind::combo: {
        // The toolkit may sort the entries its own way: select by text, not by index.
        auto* combo = control<wxComboBox>(c.id);
        // Leaving equal text alone keeps the caret in place, since this also runs after each
        // letter the user types.
        if (utf8(combo->GetValue()) == c.text) break;
        int found = combo->FindString(wx_text(c.text), true);
        if (found != wxNOT_FOUND) {
          combo->SetSelection(found);
        } else {
          // Text that is not among the entries is still shown. ChangeValue, unlike SetValue, sends
          // no text event.
          combo->ChangeValue(wx_text(c.text));
        }
        break;
      }
      case sheet_control_kind::edit: {
        auto* edit = control<wxTextCtrl>(c.id);
        if (utf8(edit->GetValue()) != c.text) edit->ChangeValue(wx_text(c.text));
        break;
      }
      case sheet_control_kind::spin:
        control<wxSpinCtrl>(c.id)->SetValue(c.number);
        break;
      default:
        break;
    }
  }

  // Control → model.
  void read(sheet_control& c) {
    switch (c.kind) {
      case sheet_control_kind::check:
        c.checked = control<wxCheckBox>(c.id)->GetValue();
        break;
      case sheet_control_kind::list:
        c.selection = control<wxChoice>(c.id)->GetSelection();
        break;
      case sheet_control_kind::combo: {
        c.text = utf8(control<wxComboBox>(c.id)->GetValue());
        auto it = std::find(c.entries.begin(), c.entries.end(), c.text);
        // The index is into the model's entries, whatever order the control shows. With entries
        // "b", "a" and the text "a" it is 1, even if a sorted list shows "a" first. Typed text
        // that matches no entry gives -1.
        c.selection = it == c.entries.end() ? -1 : static_cast<int>(it - c.entries.begin());
        break;
      }
      case sheet_control_kind::edit:
        c.text = utf8(control<wxTextCtrl>(c.id)->GetValue());
        break;
      case sheet_control_kind::spin:
        // The toolkit keeps the last valid number when the text is not one.
        c.number = control<wxSpinCtrl>(c.id)->GetValue();
        break;
      default:
        break;
    }
  }

  void paint_preview(wxWindow* w) {
    // A paint handler must create this even when nothing gets drawn.
    wxPaintDC dc(w);
    const wxSize size = w->GetClientSize();
    const std::uint32_t* pixels =
        size.x > 0 && size.y > 0 ? events_.preview_pixels(size.x, size.y) : static_cast<const std::uint32_t*>(nullptr);
    if (pixels == nullptr) return;
    // The false skips clearing the image, as the loop writes each of its bytes.
    wxImage image(size.x, size.y, false);
    unsigned char* rgb = image.GetData();
    const std::size_t count = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t p = pixels[i];
      // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, with the top byte ignored:
      // 0x00336699 becomes 0x33, 0x66, 0x99. The source must hold width times height pixels, row
      // after row without gaps.
      rgb[3 * i] = static_cast<unsigned char>(p >> 16);
      rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
      rgb[3 * i + 2] = static_cast<unsigned char>(p);
    }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
    if (painted_) {
      const wxPoint at = w->ClientToScreen(wxPoint(0, 0));
      painted_(at.x, at.y, size.x, size.y);
    }
  }

  std::vector<sheet_page>& pages_;
  sheet_events& events_;
  const std::function<void(int, int, int, int)>& painted_;
  std::vector<bool> visited_;
  // True while the model is being written to the controls; change handlers then return at once, or
  // a write could start another command.
  bool filling_ = false;
  wxWindow* preview_ = nullptr;
  int preview_page_ = -1;
};

}  // namespace

bool settings_sheet_window::show(const std::string& caption, std::vector<sheet_page>& pages, sheet_events& events) {
  if (pages.empty() || wxTheApp == nullptr) return false;
  return on_gui_thread([&] {
    property_sheet sheet(wxTheApp->GetTopWindow(), caption, pages, events, preview_painted);
    // On cancel the pages may already hold changes, because each handler reads its control into
    // the model at once. The false result, not an untouched model, is what marks a cancel.
    if (sheet.ShowModal() != wxID_OK) return false;
    sheet.read_visited();
    return true;
  });
}

}  // namespace platform::wx
