// The user interface as the programs ask for it: message boxes, pickers, the
// splash, the About box and the main window with its menu. Two implementations:
// the real one (platform/wx) and the headless one (headless_ui.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Message-box flags and answers keep the system's values so tables carry over.
enum box_flags : unsigned {
  mb_ok = 0x0,
  mb_okcancel = 0x1,
  mb_yesnocancel = 0x3,
  mb_yesno = 0x4,
  mb_iconerror = 0x10,
  mb_iconquestion = 0x20,
  mb_iconwarning = 0x30,
  mb_iconinformation = 0x40,
};
enum box_answer : int { id_ok = 1, id_cancel = 2, id_yes = 6, id_no = 7 };

// What a folder pick is for: the command's input folder or its output folder.
enum class pick_role { input, output };

struct file_filter {
  std::string description;
  std::string pattern;  // "*.pak", "*.bmp;*.png"; "*.*" has become "*"
};

// The system's filter text: pairs of NUL-ended description and pattern, the
// list ended by a second NUL; bytes past `bytes.size()` count as NUL.
std::vector<file_filter> parse_filter_text(std::string_view bytes);

// For toolkits whose patterns match case-sensitively: "*.pak" becomes "*.[pP][aA][kK]".
std::string any_case_pattern(std::string_view pattern);

// A menu as data: one node a row, depth first in resource order.
struct menu_node {
  enum kind_t { popup, item, separator } kind = item;
  int depth = 0;
  int id = 0;
  bool grayed = false;
  bool inactive = false;
  std::string label;  // UTF-8
};

struct window_spec {
  std::string title;
  int width = 300;
  int height = 0;  // 0: as small as caption and menu allow
  bool top_right = true;
  std::vector<menu_node> menu;
  bool splash = false;  // show the splash before the window
  // Our own pictures, PNG bytes: the About box icon, the splash picture, and
  // the band frames drawn over its top one after another.
  std::span<const unsigned char> icon_png;
  std::span<const unsigned char> splash_png;
  std::vector<std::span<const unsigned char>> splash_frames_png;
  int splash_frame_ms = 150;   // between two band frames
  int splash_hold_ms = 2500;   // after the last frame, before the splash closes
};

class ui {
 public:
  virtual ~ui() = default;

  // Shows a box; returns the system's answer (id_ok, id_yes, ...).
  virtual int message_box(std::string_view text, std::string_view caption, unsigned flags) = 0;

  // Open-file dialog; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> pick_file(std::string_view title,
                                                         std::string_view ok_label,
                                                         const std::vector<file_filter>& filters) = 0;

  // Folder browser starting at `start`; nullopt when cancelled or when the pick has no real path.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                           const std::filesystem::path& start,
                                                           pick_role role = pick_role::output) = 0;

  // Runs `work` to its end while the user sees a busy indicator with `text`;
  // the window stays responsive. Headless: runs it directly.
  virtual void run_busy(std::string_view text, const std::function<void()>& work) { work(); }

  // About box (program name, icon, OK only). Returns false when it cannot be shown.
  virtual bool show_about(std::string_view program_name) { return true; }

  // A dialog the program cannot create; returns false. (Kept for the commands that ask for one.)
  virtual bool show_missing_dialog() { return false; }

  // Runs the main window until it is closed; every menu command calls on_command(id).
  // Returns the exit code.
  virtual int run_main_window(const window_spec& spec, const std::function<void(int)>& on_command) { return 0; }
  virtual void close_main_window() {}
  // Hides / shows the main window and moves it (centred when `centred`, else to its place).
  virtual void place_main_window(bool visible, bool centred) {}
};

// The ui the program runs with. Set once by main; tests set a headless one.
ui& current_ui();
void set_current_ui(ui* u);

}  // namespace platform
