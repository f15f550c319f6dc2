/*
 * Drives a runner through simulated time with no display: the loop sets the clock, runs posted
 * tasks, calls the schedule's hooks and ticks the window's events until the window is gone.
 * events_ doubles as the open state, so without a created window run_loop ends before its first
 * tick. A close that is asked for waits until the loop next checks, while close_now acts at once.
 * The lock covers only the posted queue and loop_ended_.
 */
#include "platform/headless_runner_host.h"

#include "common/shown_text.h"

#include <algorithm>
#include <chrono>

namespace platform {

std::tm headless_clock::local_time() {
  if (pinned) return *pinned;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A line may carry a game's text: its controls show escaped.
void headless_runner_host::line(const std::string& text) { out_ << common::shown_text(text) << '\n' << std::flush; }

bool headless_runner_host::create_main_window(std::int32_t width, std::int32_t height, std::string_view caption_utf8,
                                              bool, runner_window_events& events) {
  if (events_ || width <= 0 || height <= 0) return false;
  events_ = &events;
  width_ = width;
  height_ = height;
  caption_ = caption_utf8;
  // A close asked for before this window existed must not shut it at the first step.
  close_asked_ = false;
  return true;
}

void headless_runner_host::invalidate(const host_rect& area, bool now) {
  if (!events_ || area.width <= 0 || area.height <= 0) return;
  ++invalidations_;
  // Painting reads the frame; a headless window has nothing to copy it to.
  if (now) events_->back_buffer();
}

bool headless_runner_host::set_full_screen(bool on, std::string* why) {
  if (on && full_screen_refusal) {
    if (why) *why = *full_screen_refusal;
    return false;
  }
  if (on == full_screen_) return true;
  full_screen_ = on;
  line(on ? "[window] full screen on" : "[window] full screen off");
  return true;
}

bool headless_runner_host::create_log_window() {
  log_open_ = true;
  return true;
}

void headless_runner_host::append_log_line(std::string_view utf8) {
  if (log_open_) line("[log] " + std::string(utf8));
}

int headless_runner_host::message_box(std::string_view text_utf8, std::string_view caption_utf8, unsigned flags) {
  return boxes_.message_box(text_utf8, caption_utf8, flags);
}

void headless_runner_host::post(std::function<void()> task) {
  std::lock_guard<std::mutex> hold(posted_lock_);
  if (!loop_ended_) posted_.push_back(std::move(task));
}

void headless_runner_host::run_posted() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> hold(posted_lock_);
    // Taken out under the lock but run without it, since a task may call post, which locks the
    // same mutex.
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
}

void headless_runner_host::move_clock_to(std::int64_t t) {
  // t must not be behind now_: a negative difference would wrap to a huge unsigned advance.
  clock.advance(static_cast<std::uint32_t>(t - now_));
  now_ = t;
}

void headless_runner_host::advance_to(std::int64_t t) {
  if (t > now_) move_clock_to(t);
}

void headless_runner_host::close_now() {
  if (!events_) return;
  runner_window_events* events = events_;
  // on_destroy still finds the window open and the log writable; both are cleared only after it
  // returns.
  events->on_destroy();
  log_open_ = false;
  events_ = nullptr;
  line("[window] closed " + std::to_string(now_));
}

int headless_runner_host::run_loop() {
  // A step of 0 would hold t in place and run_ms might never be reached.
  const std::int64_t step = schedule.tick_ms > 0 ? schedule.tick_ms : 1;
  // Closes on a request from the last step; false once the window is gone.
  auto still_open = [this] {
    if (events_ && close_asked_) close_now();
    return events_ != nullptr;
  };
  // A modal window may have moved the clock on; the loop goes on from there.
  for (std::int64_t t = 0;; t = std::max(t + step, now_)) {
    // With a step of 10, a modal window that moves the clock from 20 to 45 makes the next t 45,
    // not 30.
    move_clock_to(t);
    run_posted();
    if (!still_open()) break;
    if (schedule.before_tick) schedule.before_tick(t);
    run_posted();
    if (!still_open()) break;
    // Tested after before_tick, so events due at run_ms still happen but no tick follows: run_ms
    // 30 with a step of 10 ticks at 0, 10 and 20.
    if (t >= schedule.run_ms) {
      close_now();
      break;
    }
    events_->on_tick();
    if (schedule.after_tick) schedule.after_tick(t);
    if (!still_open()) break;
  }
  std::lock_guard<std::mutex> hold(posted_lock_);
  // Set in the same lock as the clearing, so a late post is either cleared here or dropped by post
  // itself.
  loop_ended_ = true;
  posted_.clear();
  return 0;
}

}  // namespace platform
