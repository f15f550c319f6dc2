// The real ui on wxWidgets (GTK 3), with a few native touches where wx has no word for them.
#include <algorithm>
#include <gtk/gtk.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

#include "platform/wx/wx_program.h"

namespace platform {

namespace {

// Windows, menus and timers with a parent belong to the toolkit, which deletes
// them; this hands ownership over in one visible place.
template <class T, class... A>
T* toolkit_owned(A&&... a) {
  return std::make_unique<T>(std::forward<A>(a)...).release();
}

// The length is passed along, so the view needs no terminating null. Text that is not valid UTF-8
// comes out empty.
wxString wx_text(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

wxBitmap bitmap_from_png(std::span<const unsigned char> png) {
  // Missing and undecodable pictures give the same null bitmap, which callers detect with IsOk().
  if (png.empty()) return wxNullBitmap;
  wxMemoryInputStream in(png.data(), png.size());
  wxImage img(in, wxBITMAP_TYPE_PNG);
  return img.IsOk() ? wxBitmap(img) : wxNullBitmap;
}

wxSize screen_size() {
  // The whole of display 0, including the space that desktop panels take up.
  wxRect r = wxDisplay(0u).GetGeometry();
  return r.GetSize();
}

// Runs `f` on the GUI thread and waits for its result: a command's work may
// run on a worker thread (run_busy) and still show boxes and pickers.
template <class F>
auto on_gui_thread(F&& f) -> decltype(f()) {
  using R = decltype(f());
  // On the GUI thread `f` has to run directly: queueing it and then waiting would block the very
  // loop that serves the queue.
  if (wxThread::IsMain()) return f();
  std::promise<R> done;
  auto result = done.get_future();
  // The lambda refers to `f` and `done` on the waiting caller's stack. result.get() below holds
  // that frame until a value or an exception has been set.
  wxTheApp->CallAfter([&] {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        done.set_value();
      } else {
        done.set_value(f());
      }
    } catch (...) {
      // The future carries the exception across, and result.get() rethrows it in the calling
      // thread.
      done.set_exception(std::current_exception());
    }
  });
  return result.get();
}

// Searches depth first and returns the first menu bar at or below `w`, or null. The child list is
// a fresh copy that has to be freed here; the widgets in it still belong to their container.
GtkWidget* find_gtk_menu_bar(GtkWidget* w) {
  if (!w) return nullptr;
  if (GTK_IS_MENU_BAR(w)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_gtk_menu_bar(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// "終了(&Q)" → "終了(_Q)": the toolkit's mnemonic mark; a literal "_" doubles.
std::string gtk_mnemonic(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    // The pair is tested before the single mark, or "&&" would turn into two mnemonic marks.
    // "A&&B_C(&Q)" becomes "A&B__C(_Q)". Going byte by byte is fine in UTF-8, since these ASCII
    // marks do not occur inside longer characters.
    if (c == '&' && i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The splash: the picture, then the band frames over its top one after
// another, then a hold; all on timers so the event loop keeps running.
class splash_window : public wxFrame {
 public:
  splash_window(const window_spec& spec, std::function<void()> on_done)
      : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(640, 480),
                wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE),
        picture_(bitmap_from_png(spec.splash_png)),
        frame_ms_(spec.splash_frame_ms),
        hold_ms_(spec.splash_hold_ms),
        on_done_(std::move(on_done)),
        timer_(this) {
    // A frame that does not decode still takes its place in the list, so the timing stays the
    // same; on_paint just skips drawing it.
    for (auto png : spec.splash_frames_png) frames_.push_back(bitmap_from_png(png));
    wxSize size = picture_.IsOk() ? picture_.GetSize() : wxSize(640, 480);
    // The pictures are drawn on a child of their size: a frame without
    // children is shrunk to nothing by the toolkit.
    canvas_ = toolkit_owned<wxWindow>(this, wxID_ANY, wxDefaultPosition, size);
    canvas_->SetMinSize(size);
    // Keeps the toolkit from erasing the background before a paint, which would flicker between
    // frames.
    canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    canvas_->Bind(wxEVT_PAINT, &splash_window::on_paint, this);
    auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
    sizer->Add(canvas_);
    SetSizerAndFit(sizer);
    wxSize screen = screen_size();
    // Centres the splash: a 640x480 picture on a 1920x1080 screen goes to 640, 300.
    Move(screen.x / 2 - size.x / 2, screen.y / 2 - size.y / 2);
    Bind(wxEVT_TIMER, &splash_window::on_timer, this);
    // `shown_` counts from one: frame `shown_ - 1` is the one drawn, and 0 means there are no band
    // frames.
    shown_ = frames_.empty() ? 0 : 1;
    timer_.Start(frames_.empty() ? hold_ms_ : frame_ms_, wxTIMER_ONE_SHOT);
  }

 private:
  void on_paint(wxPaintEvent&) {
    wxPaintDC dc(canvas_);
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
    // Just the current frame is drawn over the picture; earlier frames are not layered beneath it.
    if (shown_ > 0 && frames_[shown_ - 1].IsOk()) dc.DrawBitmap(frames_[shown_ - 1], 0, 0);
  }

  // Each one-shot timer starts the next. With three frames of 100 ms and a hold of 500 ms, frames
  // two and three appear at 100 and 200 ms, the hold begins at 300 ms and the splash ends at 800
  // ms. Without frames, the first timer is already the hold.
  void on_timer(wxTimerEvent&) {
    if (holding_ || frames_.empty()) {
      timer_.Stop();
      // The callback comes before Destroy, so the main window can be up before the splash goes
      // away.
      if (on_done_) on_done_();
      Destroy();
      return;
    }
    if (shown_ < frames_.size()) {
      ++shown_;
      canvas_->Refresh(false);
      timer_.Start(frame_ms_, wxTIMER_ONE_SHOT);
    } else {
      // The last frame has had its time; the picture stays up a while longer.
      holding_ = true;
      timer_.Start(hold_ms_, wxTIMER_ONE_SHOT);
    }
  }

  wxBitmap picture_;
  wxWindow* canvas_ = nullptr;
  std::vector<wxBitmap> frames_;
  int frame_ms_, hold_ms_;
  std::function<void()> on_done_;
  wxTimer timer_;
  std::size_t shown_ = 0;
  bool holding_ = false;
};

// `frame_` is null until run_main_window builds the window and again once it has closed, so calls
// that can arrive outside that span test it first. Dialog calls may come from the worker of
// run_busy and are passed to the GUI thread.
class wx_ui final : public ui {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    return on_gui_thread([&] {
      long style = 0;
      // The low four bits choose the buttons and the next four the icon: flags of 0x34 split into
      // 0x4 and 0x30. Values without a case fall back to a single OK button and no icon.
      unsigned buttons = flags & 0xF;
      switch (buttons) {
        case mb_okcancel: style = wxOK | wxCANCEL; break;
        case mb_yesnocancel: style = wxYES_NO | wxCANCEL; break;
        case mb_yesno: style = wxYES_NO; break;
        default: style = wxOK; break;
      }
      switch (flags & 0xF0) {
        case mb_iconerror: style |= wxICON_ERROR; break;
        case mb_iconquestion: style |= wxICON_QUESTION; break;
        case mb_iconwarning: style |= wxICON_WARNING; break;
        case mb_iconinformation: style |= wxICON_INFORMATION; break;
        default: style |= wxICON_NONE; break;
      }
      wxMessageDialog box(parent(), wx_text(text), wx_text(caption), style);
      switch (box.ShowModal()) {
        case wxID_YES: return int(id_yes);
        case wxID_NO: return int(id_no);
        case wxID_CANCEL:
          // A box without a cancel button closed by the window frame gives the answer that stops.
          if (buttons == mb_yesno) return int(id_no);
          if (buttons == mb_ok) return int(id_ok);
          return int(id_cancel);
        default: return int(id_ok);
      }
    });
  }

  std::optional<std::filesystem::path> pick_file(std::string_view title, std::string_view ok_label,
                                                 const std::vector<file_filter>& filters) override {
    return on_gui_thread([&]() -> std::optional<std::filesystem::path> {
      wxString wildcard;
      // The wildcard is a chain of description and pattern pairs, all separated by "|". A bar
      // inside a description would shift the pairs, so "A|B" is shown as "A/B".
      for (const auto& f : filters) {
        std::string desc = f.description;
        for (char& c : desc)
          if (c == '|') c = '/';
        if (!wildcard.empty()) wildcard += '|';
        wildcard += wx_text(desc) + '|' + wx_text(any_case_pattern(f.pattern));
      }
      // Without filters the dialog offers every file.
      if (wildcard.empty()) wildcard = "*";
      wxFileDialog dlg(parent(), wx_text(title), wxString(), wxString(), wildcard,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      // The label is set on the native accept button. If the handle is not a GTK dialog or has no
      // such button, the pick goes on with the default label.
      if (!ok_label.empty()) {
        GtkWidget* native = dlg.GetHandle();
        if (native && GTK_IS_DIALOG(native)) {
          GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(native), GTK_RESPONSE_ACCEPT);
          if (ok && GTK_IS_BUTTON(ok)) gtk_button_set_label(GTK_BUTTON(ok), std::string(ok_label).c_str());
        }
      }
      if (dlg.ShowModal() != wxID_OK) return std::nullopt;
      std::string path = dlg.GetPath().utf8_string();
      // A pick without a path is treated like a cancelled one.
      if (path.empty()) return std::nullopt;
      return std::filesystem::path(path);
    });
  }

  std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& start,
                                                   pick_role) override {
    return on_gui_thread([&]() -> std::optional<std::filesystem::path> {
      wxDirDialog dlg(parent(), wx_text(title), wxString::FromUTF8(start.string()),
                      wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
      if (dlg.ShowModal() != wxID_OK) return std::nullopt;
      std::string path = dlg.GetPath().utf8_string();
      if (path.empty()) return std::nullopt;  // nothing on disk behind the pick
      return std::filesystem::path(path);
    });
  }

  void run_busy(std::string_view text, const std::function<void()>& work) override {
    // A call from a worker runs the work in place: no second thread, no dialog, and exceptions
    // reach the caller directly.
    if (!wxThread::IsMain()) {
      work();
      return;
    }
    // The worker stores `error` before it sets `done`, and `error` is read only after the join, so
    // it needs no lock of its own.
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      // Only wakes the GUI loop. The dialog is ended by the timer handler on the GUI thread, not
      // from the worker.
      wxWakeUpIdle();
    });
    {
      wxDialog dlg(parent(), wxID_ANY, frame_ ? frame_->GetTitle() : wxString(), wxDefaultPosition,
                   wxDefaultSize, wxCAPTION);
      auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
      sizer->Add(toolkit_owned<wxStaticText>(&dlg, wxID_ANY, wx_text(text)), 0, wxALL, 12);
      auto* gauge = toolkit_owned<wxGauge>(&dlg, wxID_ANY, 100, wxDefaultPosition, wxSize(260, -1));
      sizer->Add(gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 12);
      dlg.SetSizerAndFit(sizer);
      // With Escape disabled and close requests vetoed, the dialog stays until the timer sees
      // `done`. Leaving earlier would block the GUI thread in join with nothing on the screen.
      dlg.SetEscapeId(wxID_NONE);
      dlg.Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) { e.Veto(); });
      wxTimer tick(&dlg);
      dlg.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done) dlg.EndModal(wxID_OK);
        else gauge->Pulse();
      });
      // Every 50 ms the handler moves the gauge or, once the work has ended, closes the dialog.
      tick.Start(50);
      dlg.CentreOnScreen();
      // The modal loop also serves what the work posts through on_gui_thread; without a running
      // loop the worker would wait for its answer forever.
      dlg.ShowModal();
      tick.Stop();
    }
    // The join has to come before `done` and `error` go out of scope, and destroying a thread that
    // is still joinable would end the program.
    worker.join();
    // A failure in the work reaches the caller as if the work had run on this thread.
    if (error) std::rethrow_exception(error);
  }

  bool show_about(std::string_view program_name) override {
    return on_gui_thread([&] {
      // No system menu, so no close box; OK is the only way out.
      wxDialog dlg(parent(), wxID_ANY, wxString::FromUTF8("バージョン情報"), wxDefaultPosition,
                   wxDefaultSize, wxCAPTION);
      auto* sizer = toolkit_owned<wxBoxSizer>(wxVERTICAL);
      auto* row = toolkit_owned<wxBoxSizer>(wxHORIZONTAL);
      wxBitmap icon = bitmap_from_png(icon_png_);
      // The icon comes from the last run_main_window call; without a readable one the row holds
      // just the name.
      if (icon.IsOk()) row->Add(toolkit_owned<wxStaticBitmap>(&dlg, wxID_ANY, icon), 0, wxALL, 12);
      auto* name = toolkit_owned<wxStaticText>(&dlg, wxID_ANY, wx_text(program_name));
      name->SetFont(name->GetFont().Bold().Scaled(1.3f));
      row->Add(name, 0, wxALIGN_CENTER_VERTICAL | wxALL, 12);
      sizer->Add(row, 0, wxEXPAND);
      auto* ok = toolkit_owned<wxButton>(&dlg, wxID_OK, "OK");
      sizer->Add(ok, 0, wxALIGN_RIGHT | wxALL, 12);
      dlg.SetSizerAndFit(sizer);
      // Escape does nothing here, while Enter still works because OK is the default button.
      dlg.SetEscapeId(wxID_NONE);
      dlg.SetAffirmativeId(wxID_OK);
      dlg.Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
        // A forced close cannot be refused and goes through; an ordinary one is vetoed.
        if (e.CanVeto()) e.Veto();
      });
      ok->SetDefault();
      ok->SetFocus();
      dlg.CentreOnScreen();
      dlg.ShowModal();
      return true;
    });
  }

  // Builds the window and its menu, shows it at once or after the splash, and then stays in the
  // event loop until the toolkit leaves it. Commands are run from inside that loop, by
  // take_command.
  int run_main_window(const window_spec& spec, const std::function<void(int)>& on_command) override {
    on_command_ = on_command;
    icon_png_ = spec.icon_png;
    width_ = spec.width;
    height_ = spec.height;
    top_right_ = spec.top_right;

    frame_ = toolkit_owned<wxFrame>(nullptr, wxID_ANY, wx_text(spec.title), wxDefaultPosition, wxDefaultSize,
                                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    wxTheApp->SetTopWindow(frame_);
    // The menu comes before place(), which measures how much height the frame needs around its
    // client area.
    build_menu(spec.menu);
    // Items inside popups arrive here; items directly on the bar reach take_command through their
    // own GTK signal.
    frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { take_command(e.GetId()); });
    // GTK settles the real size only once the window is shown (a menu bar is
    // never narrower than its labels): keep the right edge on the screen.
    frame_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      // On a 1920 wide screen a window that grew to 340 belongs at x 1580. It is moved only when
      // its position differs, and through CallAfter, so the move happens after this size event has
      // been handled.
      if (top_right_ && !centred_) {
        int x = screen_size().x - e.GetSize().x;
        if (frame_->GetPosition().x != x) frame_->CallAfter([this, x] { frame_->Move(x, 0); });
      }
    });
    frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      // A running command holds off an ordinary close. The forced close from close_main_window
      // cannot be vetoed and passes.
      if (busy_ && e.CanVeto()) {
        e.Veto();
        return;
      }
      frame_->Destroy();
      // Destroy may delete the frame later, so the pointer is cleared at once and the other
      // methods see that the window is gone.
      frame_ = nullptr;
    });
    place(false);

    if (spec.splash && !spec.splash_png.empty()) {
      auto* splash = toolkit_owned<splash_window>(spec, [this] {
        // The window may have been closed while the splash was still up.
        if (frame_) {
          place(false);
          frame_->Show();
          frame_->Raise();
        }
      });
      // Shown once the event loop runs: before that the toolkit does not size it.
      wxTheApp->CallAfter([splash] { splash->Show(); });
    } else {
      frame_->Show();
    }
    // Runs the event loop, which by default ends when the last top-level window is gone.
    wxTheApp->OnRun();
    frame_ = nullptr;
    return 0;
  }

  void close_main_window() override {
    on_gui_thread([&] {
      // Forcing the close lets a command close the window it was started from, although `busy_` is
      // still set.
      if (frame_) frame_->Close(true);
    });
  }

  void place_main_window(bool visible, bool centred) override {
    on_gui_thread([&] {
      if (!frame_) return;
      // Hiding comes before the move and showing after it, so a window that changes visibility is
      // not seen jumping.
      if (!visible) frame_->Hide();
      place(centred);
      if (visible) frame_->Show();
    });
  }

 private:
  // A hidden main window is not used as a parent; dialogs then stand on their own.
  wxWindow* parent() const { return frame_ && frame_->IsShown() ? frame_ : nullptr; }

  // Top right, `width_` wide, as tall as caption and menu bar need; or the
  // 500x200 box about the centre that a hidden dialog's owner stands in.
  void place(bool centred) {
    // Set before any resizing, because the size handler reads it to decide whether to pull the
    // window to the right edge.
    centred_ = centred;
    wxSize screen = screen_size();
    // Lifts the limits left by an earlier call, which would otherwise hold the frame at its old
    // fixed size.
    frame_->SetMinSize(wxDefaultSize);
    frame_->SetMaxSize(wxDefaultSize);
    if (centred) {
      // On a 1920x1080 screen this puts the box at 710, 440.
      frame_->SetSize(screen.x / 2 - 250, screen.y / 2 - 100, 500, 200);
      return;
    }
    int width = width_;
    frame_->SetSize(width, -1);
    wxSize client = frame_->GetClientSize();
    // Sizing the client area lets the toolkit add the room for caption and menu bar. With a
    // `height_` of 0 or less, just those two remain.
    frame_->SetClientSize(client.x, height_ > 0 ? height_ : 0);
    wxSize size = frame_->GetSize();
    // Restores the wanted width in case sizing the client area changed it.
    size.x = width;
    frame_->SetSize(size);
    // Equal minimum and maximum sizes fix the window at this size.
    frame_->SetMinSize(size);
    frame_->SetMaxSize(size);
    // For a width of 300 on a 1920 wide screen, x is 1620 at the right edge, or 810 in the middle.
    frame_->Move(top_right_ ? screen.x - size.x : (screen.x - size.x) / 2, 0);
  }

  // Turns the flat list of nodes into nested menus, using `depth` and the stack `open`. Items
  // directly on the bar are collected first and inserted natively once the popups are in place.
  void build_menu(const std::vector<menu_node>& nodes) {
    auto* bar = toolkit_owned<wxMenuBar>();
    std::vector<wxMenu*> open;  // open[d]: the popup that takes nodes of depth d + 1
    struct top_item {
      int position, wx_id;
      std::string label;
      bool grayed;
    };
    std::vector<top_item> top_items;
    int top_count = 0;
    for (const auto& n : nodes) {
      if (n.depth < 0 || static_cast<std::size_t>(n.depth) > open.size()) continue;  // not under a popup
      // Closes the popups that the node is not inside. With two open, a node of depth 1 leaves the
      // outer one as its parent, and a node of depth 0 leaves none.
      open.resize(static_cast<std::size_t>(n.depth));
      wxMenu* parent_menu = n.depth == 0 ? nullptr : open.back();
      switch (n.kind) {
        case menu_node::popup: {
          auto* m = toolkit_owned<wxMenu>();
          if (parent_menu) parent_menu->AppendSubMenu(m, wx_text(n.label));
          else bar->Append(m, wx_text(n.label)), ++top_count;
          open.push_back(m);
          break;
        }
        case menu_node::separator:
          // A separator directly on the bar is dropped.
          if (parent_menu) parent_menu->AppendSeparator();
          break;
        case menu_node::item: {
          // Ids follow the order of the items: the third gets 0x1002, and subtracting
          // `first_menu_id` gives index 2 in both tables. Both therefore have to grow together.
          int wx_id = first_menu_id + static_cast<int>(system_ids_.size());
          // The last usable id is 0x7FFE, which leaves room for 28671 items; further ones are left
          // out.
          if (wx_id >= 0x7FFF) break;
          system_ids_.push_back(n.id);
          inactive_.push_back(n.inactive);
          if (parent_menu) {
            wxMenuItem* item = parent_menu->Append(wx_id, wx_text(n.label));
            if (n.grayed) item->Enable(false);
          } else {
            // Popups and direct items share one count. For popup, item, popup the item has
            // position 1, and inserting it there later puts it between the two popups.
            top_items.push_back({top_count++, wx_id, n.label, n.grayed});
          }
          break;
        }
      }
    }
    frame_->SetMenuBar(bar);
    // A command straight on the menu bar (the last "終了") has no wx form; it is a native item.
    GtkWidget* native_bar = find_gtk_menu_bar(bar->GetHandle());
    if (native_bar) compact(native_bar);
    for (const auto& t : top_items) {
      if (!native_bar) break;
      GtkWidget* item = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(t.label).c_str());
      gtk_widget_set_sensitive(item, !t.grayed);
      // The unary plus makes the lambda a plain function pointer, as a C callback needs. The item
      // is its own callback data and carries the ui and the id attached below. CallAfter lets GTK
      // finish the activation before the command runs, which may open dialogs or close the window.
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                         auto* self = static_cast<wx_ui*>(g_object_get_data(G_OBJECT(data), "qm-ui"));
                         int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), "qm-id"));
                         if (self) wxTheApp->CallAfter([self, id] { self->take_command(id); });
                       }),
                       item);
      g_object_set_data(G_OBJECT(item), "qm-ui", this);
      g_object_set_data(G_OBJECT(item), "qm-id", GINT_TO_POINTER(t.wx_id));
      gtk_menu_shell_insert(GTK_MENU_SHELL(native_bar), item, t.position);
      gtk_widget_show(item);
    }
  }

  // The bar must fit the narrow window: tighter padding than the theme's.
  static void compact(GtkWidget* bar) {
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "qm-compact");
    // The style sheet applies to the whole screen, so it is installed once; later bars need just
    // the class.
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "menubar.qm-compact > menuitem { padding: 4px 5px; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider, so this one can be dropped.
    g_object_unref(css);
  }

  // One command at a time: it runs to its end before the menu takes another.
  void take_command(int wx_id) {
    std::size_t index = static_cast<std::size_t>(wx_id - first_menu_id);
    // Ids outside the table are ignored.
    if (wx_id < first_menu_id || index >= system_ids_.size()) return;
    // An inactive item can look enabled and still do nothing, unlike a grayed one, which the
    // toolkit disables.
    if (inactive_[index] || busy_ || !frame_) return;
    busy_ = true;
    {
      wxBusyCursor busy_cursor;
      try {
        if (on_command_) on_command_(system_ids_[index]);
      } catch (const std::exception& e) {
        // A std::exception ends here as an error box instead of passing into the event loop. The
        // command may have closed the window, hence the test for the title.
        message_box(e.what(), frame_ ? frame_->GetTitle().utf8_string() : std::string(), mb_iconerror);
      }
    }
    busy_ = false;
  }

  std::function<void(int)> on_command_;
  // A view only: the picture's bytes have to outlive the last show_about that uses them.
  std::span<const unsigned char> icon_png_;
  wxFrame* frame_ = nullptr;
  // `height_` is the height of the client area, without caption and menu bar.
  int width_ = 300, height_ = 0;
  bool top_right_ = true;
  bool centred_ = false;
  // True while a command runs; it blocks a second command and an ordinary close.
  bool busy_ = false;
  std::vector<int> system_ids_;  // index: wx id - first_menu_id
  // Uses the same index as `system_ids_`.
  std::vector<bool> inactive_;
};

class qm_wx_app : public wxApp {
 public:
  bool OnInit() override {
    // Without this handler wxImage cannot decode the PNG icon and splash pictures.
    wxImage::AddHandler(toolkit_owned<wxPNGHandler>());
    return true;
  }
};

}  // namespace

int run_with_window_system(int argc, char** argv, const std::function<int(ui&)>& body) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either display is enough; an empty variable counts as unset.
  if ((!x || !*x) && (!wayland || !*wayland)) {
    std::cerr << "cannot open a window: no display (DISPLAY is not set)\n";
    return 1;
  }
  wxApp::SetInstance(toolkit_owned<qm_wx_app>());
  if (!wxEntryStart(argc, argv)) {
    // The toolkit cannot be shut down cleanly from here; the process ends anyway.
    std::cerr << "cannot open a window: the display does not answer\n";
    return 1;
  }
  int result = 1;
  if (wxTheApp->CallOnInit()) {
    wx_ui u;
    ui* previous = nullptr;
    try {
      previous = &current_ui();
    } catch (const std::logic_error&) {
    }
    set_current_ui(&u);
    result = body(u);
    set_current_ui(previous);
    wxTheApp->OnExit();
  }
  // Also runs when CallOnInit failed, with `result` still 1. By now `u` has been destroyed, while
  // the toolkit was still up.
  wxEntryCleanup();
  return result;
}

}  // namespace platform
