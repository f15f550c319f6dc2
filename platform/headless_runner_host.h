// The runner's host without a screen: a simulated clock stepped by the loop,
// a window that exists only as a size and a back buffer, and one line on the
// output for each thing a person would have seen ("[window] ...", "[log] ...",
// boxes as "[caption] text").
#pragma once

#include "platform/clock.h"
#include "platform/headless_ui.h"
#include "platform/runner_host.h"
#include "platform/settings_sheet.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace platform {

// A simulated clock whose stamps are pinned, or else the real local time.
class headless_clock : public simulated_clock {
 public:
  std::optional<std::tm> pinned;
  std::tm local_time() override;
};

// The loop's plan: t = 0, tick, 2 tick, ...; before each tick the events due
// at t, after it whatever looks at the frame. At t >= run_ms the window closes
// as by its close box.
struct headless_schedule {
  std::int64_t run_ms = 0;
  std::int64_t tick_ms = 1;
  std::function<void(std::int64_t t)> before_tick;
  std::function<void(std::int64_t t)> after_tick;
};

class headless_runner_host : public runner_host {
 public:
  // Lines go to `out` as they happen; boxes through `boxes` (which should
  // print to the same stream).
  headless_runner_host(std::ostream& out, headless_ui& boxes) : out_(out), boxes_(boxes) {}

  headless_schedule schedule;
  headless_clock clock;
  // The display refuses full screen with this reason when set.
  std::optional<std::string> full_screen_refusal;
  // The settings sheet, answering from its action queue.
  headless_sheet_window sheet;

  platform::clock& time() override { return clock; }
  bool create_main_window(std::int32_t width, std::int32_t height, std::string_view caption_utf8, bool centred,
                          runner_window_events& events) override;
  void close_main_window() override { close_asked_ = true; }
  void invalidate(const host_rect& area, bool now) override;
  bool set_full_screen(bool on, std::string* why) override;
  bool create_log_window() override;
  void close_log_window() override { log_open_ = false; }
  void append_log_line(std::string_view utf8) override;
  int message_box(std::string_view text_utf8, std::string_view caption_utf8, unsigned flags) override;
  sheet_window& settings_window() override { return sheet; }
  void post(std::function<void()> task) override;
  int run_loop() override;

  // The window closes now, as by its close box; "[window] closed MS".
  void close_now();
  // Moves the clock on to t (never back) while the loop waits, as a modal
  // window does; the loop goes on from there.
  void advance_to(std::int64_t t);

  bool window_open() const { return events_ != nullptr; }
  bool log_open() const { return log_open_; }
  bool full_screen() const { return full_screen_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  const std::string& caption() const { return caption_; }
  // Invalidations since the window was made.
  std::int64_t invalidations() const { return invalidations_; }
  std::int64_t now() const { return now_; }

 private:
  // Runs what was posted before the call; tasks posted meanwhile wait.
  void run_posted();
  void move_clock_to(std::int64_t t);

  void line(const std::string& text);

  std::ostream& out_;
  headless_ui& boxes_;
  runner_window_events* events_ = nullptr;
  std::int32_t width_ = 0, height_ = 0;
  std::string caption_;
  bool close_asked_ = false;
  bool log_open_ = false;
  bool full_screen_ = false;
  bool loop_ended_ = false;
  std::int64_t invalidations_ = 0;
  std::int64_t now_ = 0;
  std::mutex posted_lock_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace platform
