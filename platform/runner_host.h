// What the game runner asks of the window system: its clock, one fixed-size
// game window with a back buffer to paint, full screen, an optional log
// window, message boxes, tasks posted to the GUI thread and the loop that
// ticks while idle. Two hosts: wx (platform/wx) and headless.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class clock;
class sheet_window;

// Top-down rows of T<<24 | R<<16 | G<<8 | B; T is never shown.
struct pixel_view {
  const std::uint32_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pitch = 0;  // pixels from one row to the next
  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

struct host_rect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A key as the runner's key table knows it: `code` is one of its codes
// (8 backspace, 9 tab, 13 enter, 17 ctrl, 27 esc, 32 space, 33..40 page and
// arrow keys, 46 delete); a host drops keys it cannot name so.
struct host_key {
  std::int32_t code = 0;
  bool down = true;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What the host tells the runner, always on the GUI thread. Mouse positions
// are in frame pixels (a host showing the frame scaled maps them back and
// drops points outside it).
class runner_window_events {
 public:
  virtual ~runner_window_events() = default;
  // One frame tick; true when it did work.
  virtual bool on_tick() = 0;
  virtual void on_key(const host_key& key) = 0;
  virtual void on_mouse_move(std::int32_t x, std::int32_t y) = 0;
  virtual void on_left_click(std::int32_t x, std::int32_t y) = 0;
  virtual void on_right_click(std::int32_t x, std::int32_t y) = 0;
  // delta: 120 a notch, negative towards the user.
  virtual void on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) = 0;
  // The frame to paint; empty paints black.
  virtual pixel_view back_buffer() = 0;
  // The window is going (closed by its close box or after close_main_window,
  // or destroyed by another program): the host has not yet left full screen
  // (there is none to leave once the window is destroyed), and destroys the
  // log window after.
  virtual void on_destroy() = 0;
};

class runner_host {
 public:
  virtual ~runner_host() = default;

  // Milliseconds wrapping at 2^32, and the local time for stamps.
  virtual clock& time() = 0;

  // The game window with a client area of width x height, centred in the
  // work area when `centred`, else at 0, 0. Its ticks start now (the host
  // calls on_tick from the loop and at least every 10 ms). False when it
  // cannot be made.
  virtual bool create_main_window(std::int32_t width, std::int32_t height, std::string_view caption_utf8, bool centred,
                                  runner_window_events& events) = 0;
  // Closes the main window later, as its close box would.
  virtual void close_main_window() = 0;
  // Marks an area for repainting; `now` paints before returning.
  virtual void invalidate(const host_rect& area, bool now) = 0;
  // Full screen (the frame scaled between black bars) or back to the window.
  // False with the reason in *why when the display refuses; the window then
  // stays windowed.
  virtual bool set_full_screen(bool on, std::string* why) = 0;

  // The log window: false when it cannot be made. Lines are UTF-8 without
  // line ends.
  virtual bool create_log_window() = 0;
  virtual void close_log_window() = 0;
  virtual void append_log_line(std::string_view utf8) = 0;

  // A message box (platform/boxes.h flags and answers), texts UTF-8.
  virtual int message_box(std::string_view text_utf8, std::string_view caption_utf8, unsigned flags) = 0;

  // Where the settings sheet is shown, modal over the main window.
  virtual sheet_window& settings_window() = 0;

  // Runs the task on the GUI thread at the next turn of the loop. Callable
  // from any thread; tasks posted after the loop ended are dropped.
  virtual void post(std::function<void()> task) = 0;

  // Ticks and dispatches until the main window is gone: 0 when it was
  // closed, window_lost when another program destroyed it (the runner heard
  // on_destroy all the same). An exception thrown by a window event ends the
  // loop and leaves run_loop (the toolkit is never unwound by it); the runner
  // then shows it and exits.
  static constexpr int window_lost = 1;
  virtual int run_loop() = 0;
};

// The windowed host (wx), defined in platform/wx/runner_host.cpp; argc and
// argv go to the toolkit. Null when no display can be opened.
std::unique_ptr<runner_host> make_wx_runner_host(int argc, char** argv);

}  // namespace platform
