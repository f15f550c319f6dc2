// The runner's log window "Log": read-only text that the log appends lines
// to, at the top left, half the display, started iconized without taking the
// focus. Its close box does nothing: it closes with the game window. When
// another program destroys it, the lines go nowhere.
#pragma once

#include <wx/wx.h>

#include <memory>
#include <string_view>

namespace platform::wx {

class log_window {
 public:
  log_window();
  ~log_window();
  log_window(const log_window&) = delete;
  log_window& operator=(const log_window&) = delete;

  // A line of the log, UTF-8 without its line end.
  void append_line(std::string_view utf8);
  wxFrame* window() const { return frame_; }

 private:
  wxFrame* frame_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);  // cleared when this object goes
};

}  // namespace platform::wx
