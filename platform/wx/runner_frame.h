// The runner's game window: a fixed frame whose client area is the game
// screen, a canvas that takes every key, the back buffer painted at 0, 0 (or
// scaled between black bars in full screen), the idle and timer ticks.
#pragma once

#include <wx/wx.h>

#include <wx/timer.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/frame_paint.h"
#include "platform/letterbox.h"

namespace platform::wx {

enum class mouse_button { none, left, right };

// What the window asks of the game. Every call comes on the GUI thread from a
// guarded handler: what it throws goes to failed(), never into the toolkit.
class runner_frame_client {
 public:
  virtual ~runner_frame_client() = default;
  // One frame tick; true when it did work.
  virtual bool tick() = 0;
  // The back buffer to show; empty before there is one.
  virtual frame_view frame() = 0;
  // `code` is the system's key code (8 Backspace ... 46 Delete); other keys never come.
  virtual void key(std::int32_t code, bool down, bool shift, bool alt) = 0;
  // Frame coordinates; a press with button none is a move.
  virtual void mouse(mouse_button button, screen_point at) = 0;
  // Positive away from the user, 120 a notch.
  virtual void wheel(screen_point at, std::int32_t delta) = 0;
  // The window is going away (close box, or close_window()).
  virtual void closing() = 0;
  virtual void failed(std::exception_ptr error) = 0;
};

struct runner_frame_spec {
  std::string caption;  // UTF-8
  std::int32_t width = 800, height = 600;
  bool centred = true;
};

// The system's key code of a toolkit key, 0 for keys the game does not take.
std::int32_t runner_key_code(int wx_key_code);

class runner_frame {
 public:
  // Creates and shows the window and starts its ticks.
  runner_frame(const runner_frame_spec& spec, runner_frame_client& client);
  ~runner_frame();
  runner_frame(const runner_frame&) = delete;
  runner_frame& operator=(const runner_frame&) = delete;

  bool exists() const { return frame_ != nullptr; }
  wxFrame* window() const { return frame_; }

  // Marks a frame rectangle for repainting; `now` paints before returning.
  void invalidate(const screen_rect& area, bool now);
  void invalidate_all(bool now);

  // Full screen or back to the window; false, with the reason in *why, when
  // the display would not switch (the window stays windowed).
  bool set_full_screen(bool on, std::string* why);
  bool full_screen() const { return full_screen_; }

  // As the close box does.
  void close_window();
  // Stops the ticks for good (after a failure).
  void stop_ticks();

 private:
  template <class F>
  void guarded(F&& f);
  void paint();
  void place_windowed();
  std::optional<screen_point> to_frame(wxPoint p) const;
  letterbox current_box() const;

  runner_frame_client& client_;
  runner_frame_spec spec_;
  wxFrame* frame_ = nullptr;
  wxWindow* canvas_ = nullptr;
  wxTimer* timer_ = nullptr;
  bool full_screen_ = false;
  bool ticking_ = true;
  std::vector<std::uint32_t> scaled_;  // the display-sized picture in full screen
};

}  // namespace platform::wx
