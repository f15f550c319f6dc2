// The runner's game window: a fixed frame whose client area is the game
// screen, a canvas that takes every key, the back buffer painted at 0, 0 (or
// scaled between black bars in full screen), the idle and timer ticks.
#pragma once

#include "platform/letterbox.h"
#include "platform/runner_host.h"

#include <wx/timer.h>
#include <wx/wx.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::wx {

struct runner_frame_spec {
  std::string caption;  // UTF-8
  std::int32_t width = 800, height = 600;
  bool centred = true;
};

// The system's key code of a toolkit key, 0 for keys the game does not take.
std::int32_t runner_key_code(int wx_key_code);
// A wheel turn in the game's units, 120 a notch whatever the toolkit's delta
// (0 taken as 120); a horizontal wheel is no turn.
std::int32_t runner_wheel_units(bool vertical, int rotation, int wheel_delta);

class runner_frame {
 public:
  // Creates and shows the window and starts its ticks. Every event handler
  // is guarded: what the game throws goes to `failed` (ticks stop first),
  // never into the toolkit.
  runner_frame(const runner_frame_spec& spec, runner_window_events& events,
               std::function<void(std::exception_ptr)> failed);
  ~runner_frame();
  runner_frame(const runner_frame&) = delete;
  runner_frame& operator=(const runner_frame&) = delete;

  bool exists() const { return frame_ != nullptr; }
  wxFrame* window() const { return frame_; }

  // Marks a frame rectangle for repainting; `now` paints before returning.
  void invalidate(const host_rect& area, bool now);

  // Full screen or back to the window; false, with the reason in *why, when
  // the display would not switch (the window stays windowed).
  bool set_full_screen(bool on, std::string* why);
  bool full_screen() const { return full_screen_; }

  // As the close box does: the game hears on_destroy, then `closed` runs
  // and the window goes.
  void close_window();
  std::function<void()> closed;
  // The window was destroyed by another program; it closed as by close_window.
  bool lost() const { return lost_; }
  // Stops the ticks for good (after a failure).
  void stop_ticks();

 private:
  template <class F>
  void guarded(F&& f);
  // Binds `handler` so that it runs only while the window is ours (below).
  template <class Event, class F>
  void bind_live(wxEvtHandler* to, const wxEventTypeTag<Event>& type, F handler);
  void paint();
  void place_windowed();
  std::optional<screen_point> to_frame(wxPoint p) const;
  letterbox current_box() const;

  runner_window_events& events_;
  std::function<void(std::exception_ptr)> failed_;
  runner_frame_spec spec_;
  wxFrame* frame_ = nullptr;
  wxWindow* canvas_ = nullptr;
  // A window destroyed from outside is deleted with this object, after the
  // loop: a box of the game may still be up over it, its child, which a
  // user's close waits for but another program does not.
  wxFrame* lost_frame_ = nullptr;
  bool lost_ = false;
  // Stopped when the window closes and deleted with this object, after the
  // loop: the frame that receives its events does not delete it (a timer is
  // no window), and a close can come while one of its ticks is still on the
  // stack (a box shown by the game runs the loop).
  std::unique_ptr<wxTimer> timer_;
  bool full_screen_ = false;
  bool ticking_ = true;
  // Cleared when the window is closed and when this object goes: the toolkit
  // destroys the window later (at the latest when the window system stops,
  // after the game is gone), and the events it sends on the way, such as the
  // canvas losing the focus, must reach neither this object nor the game.
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
  std::vector<std::uint32_t> scaled_;  // the display-sized picture in full screen
};

}  // namespace platform::wx
