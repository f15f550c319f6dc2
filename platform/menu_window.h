// The programs' main window: a small window whose menu is the whole user
// interface, with the splash before it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform {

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
  int splash_frame_ms = 150;  // between two band frames
  int splash_hold_ms = 2500;  // after the last frame, before the splash closes
};

class menu_window_ui {
 public:
  virtual ~menu_window_ui() = default;

  // Runs the main window until it is closed; every menu command calls on_command(id).
  // Returns the exit code.
  virtual int run_main_window(const window_spec& spec, const std::function<void(int)>& on_command) { return 0; }
  virtual void close_main_window() {}
  // Hides / shows the main window and moves it (centred when `centred`, else to its place).
  virtual void place_main_window(bool visible, bool centred) {}
};

}  // namespace platform
