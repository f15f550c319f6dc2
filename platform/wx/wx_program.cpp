// The real ui on wxWidgets (GTK 3): each concern of platform::ui handed to the
// file of its window kind, always on the GUI thread.
#include "platform/wx/wx_program.h"

#include "platform/wx/busy_dialog.h"
#include "platform/wx/menu_window.h"
#include "platform/wx/message_boxes.h"
#include "platform/wx/toolkit.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace platform {

namespace {

// Calls that may come from a worker thread go through on_gui_thread, which blocks that thread
// until the GUI thread has answered. The views and references captured by the lambdas therefore
// stay alive while they are used.
class wx_ui final : public ui {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    return wx::on_gui_thread([&] { return wx::show_message_box(window_.parent(), text, caption, flags); });
  }

  std::optional<std::filesystem::path> pick_file(std::string_view title, std::string_view ok_label,
                                                 const std::vector<file_filter>& filters) override {
    return wx::on_gui_thread([&] { return wx::pick_file(window_.parent(), title, ok_label, filters); });
  }

  std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& start,
                                                   pick_role) override {
    return wx::on_gui_thread([&] { return wx::pick_folder(window_.parent(), title, start); });
  }

  std::optional<std::string> pick_from_list(std::string_view title, const std::vector<std::string>& choices) override {
    return wx::on_gui_thread([&] { return wx::pick_from_list(window_.parent(), title, choices); });
  }

  bool show_about(std::string_view program_name) override {
    wx::on_gui_thread([&] { wx::show_about(window_.parent(), program_name, window_.icon_png()); });
    return true;
  }

  void run_busy(std::string_view text, const std::function<void()>& work) override {
    // Off the GUI thread the work runs in place without a dialog, and its exceptions go straight
    // to the caller.
    if (!wxThread::IsMain()) {
      work();
      return;
    }
    wx::run_busy_dialog(window_.parent(), window_.title(), text, work);
  }

  int run_main_window(const window_spec& spec, const std::function<void(int)>& on_command) override {
    return window_.run(spec, on_command);
  }

  void close_main_window() override {
    wx::on_gui_thread([&] { window_.close(); });
  }

  void place_main_window(bool visible, bool centred) override {
    wx::on_gui_thread([&] { window_.place(visible, centred); });
  }

 private:
  wx::menu_window window_;
};

class qm_wx_app : public wxApp {
 public:
  bool OnInit() override {
    // bitmap_from_png decodes through this handler, so it has to be registered before a picture is
    // loaded.
    wxImage::AddHandler(wx::toolkit_owned<wxPNGHandler>());
    return true;
  }
};

}  // namespace

bool start_window_system(int argc, char** argv) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset, and either display is enough to go on.
  if ((!x || !*x) && (!wayland || !*wayland)) {
    std::cerr << "ウィンドウを開けません: ディスプレイがありません（DISPLAY が設定されていません）\n";
    return false;
  }
  // Before the toolkit starts: its own start-up may assert too.
  wx::install_assert_handler();
  // wxEntryStart uses the application object set here, so this has to come first.
  wxApp::SetInstance(wx::toolkit_owned<qm_wx_app>());
  if (!wxEntryStart(argc, argv)) {
    // The toolkit cannot be shut down cleanly from here; the process ends anyway.
    std::cerr << "ウィンドウを開けません: ディスプレイが応答しません\n";
    return false;
  }
  // When OnInit fails, the started toolkit is cleaned up here, because callers stop it only after
  // a true start.
  if (wxTheApp->CallOnInit()) return true;
  wxEntryCleanup();
  return false;
}

void stop_window_system() {
  // OnExit needs the application object, which wxEntryCleanup deletes, so the order matters.
  wxTheApp->OnExit();
  wxEntryCleanup();
}

int run_with_window_system(int argc, char** argv, const std::function<int(ui&)>& body) {
  if (!start_window_system(argc, argv)) return 1;
  int result = 1;
  {
    // The inner block destroys the ui, and the window object it holds, before the toolkit is
    // stopped.
    wx_ui u;
    ui* previous = current_ui_if_set();
    set_current_ui(&u);
    result = body(u);
    // The previous ui goes back before `u` is destroyed, so the current ui does not point at a
    // dead object.
    set_current_ui(previous);
  }
  stop_window_system();
  return result;
}

}  // namespace platform
