// The main window: caption, menu bar and nothing else, at the top right of the screen.
#pragma once

#include "platform/menu_window.h"

#include <wx/wx.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform::wx {

class menu_window {
 public:
  // Runs the window and the event loop until the window is closed.
  int run(const window_spec& spec, const std::function<void(int)>& on_command);
  void close();
  void place(bool visible, bool centred);

  // The owner of boxes: the window while it is shown, else none.
  wxWindow* parent() const;
  wxString title() const;
  std::span<const unsigned char> icon_png() const { return icon_png_; }

 private:
  void place_now(bool centred);
  // At the top right, the whole frame on the screen (only in that place).
  void hug_corner_soon();
  void hug_corner();
  void move_to_corner();
  void build_menu(const std::vector<menu_node>& nodes);
  void take_command(int wx_id);

  std::function<void(int)> on_command_;
  std::span<const unsigned char> icon_png_;
  wxFrame* frame_ = nullptr;
  int width_ = 300, height_ = 0;
  bool top_right_ = true;
  bool centred_ = false;
  bool busy_ = false;
  bool corner_check_queued_ = false;
  bool settled_ = false;  // seen in the corner at settled_size_ since the last placing
  wxSize settled_size_;
  std::vector<int> system_ids_;  // index: wx id - first_menu_id
  std::vector<bool> inactive_;
};

}  // namespace platform::wx
