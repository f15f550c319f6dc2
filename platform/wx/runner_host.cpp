// The runner's windowed host: the game window and the log window on the
// toolkit, its loop with idle and timer ticks, boxes, and tasks posted to the
// GUI thread. What the game throws inside a handler ends the loop and comes
// out of run_loop, as it would have left the system's own message loop.
#include "platform/runner_host.h"

#include "platform/clock.h"
#include "platform/wx/log_window.h"
#include "platform/wx/lost_windows.h"
#include "platform/wx/message_boxes.h"
#include "platform/wx/runner_frame.h"
#include "platform/wx/settings_sheet_window.h"
#include "platform/wx/toolkit.h"
#include "platform/wx/wx_program.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace platform {

namespace {

class wx_runner_host final : public runner_host {
 public:
  ~wx_runner_host() override {
    loop_ended_ = true;
    log_.reset();
    frame_.reset();
    stop_window_system();
  }

  platform::clock& time() override { return system_clock(); }

  bool create_main_window(std::int32_t width, std::int32_t height, std::string_view caption_utf8, bool centred,
                          runner_window_events& events) override {
    if (frame_ && frame_->exists()) return false;
    frame_ =
        std::make_unique<wx::runner_frame>(wx::runner_frame_spec{std::string(caption_utf8), width, height, centred},
                                           events, [this](std::exception_ptr e) { fail(std::move(e)); });
    // The log window goes with the game window; then the loop ends.
    frame_->closed = [this] {
      log_.reset();
      wxTheApp->ExitMainLoop();
    };
    return true;
  }

  void close_main_window() override {
    post([this] {
      if (frame_) frame_->close_window();
    });
  }

  void invalidate(const host_rect& area, bool now) override {
    if (frame_) frame_->invalidate(area, now);
  }

  bool set_full_screen(bool on, std::string* why) override {
    if (!frame_) {
      if (why) *why = "no window";
      return false;
    }
    return frame_->set_full_screen(on, why);
  }

  bool create_log_window() override {
    if (!log_) log_ = std::make_unique<wx::log_window>();
    return true;
  }
  void close_log_window() override { log_.reset(); }
  void append_log_line(std::string_view utf8) override {
    if (log_) log_->append_line(utf8);
  }

  sheet_window& settings_window() override { return sheet_; }

  int message_box(std::string_view text_utf8, std::string_view caption_utf8, unsigned flags) override {
    return wx::on_gui_thread([&] {
      wxWindow* parent = frame_ && frame_->exists() && frame_->window()->IsShown() ? frame_->window() : nullptr;
      return wx::show_message_box(parent, text_utf8, caption_utf8, flags);
    });
  }

  void post(std::function<void()> task) override {
    if (loop_ended_) return;
    wxTheApp->CallAfter([this, task = std::move(task)] {
      if (loop_ended_) return;
      try {
        task();
      } catch (...) {
        fail(std::current_exception());
      }
    });
  }

  int run_loop() override {
    if (frame_ && frame_->exists()) wxTheApp->OnRun();
    loop_ended_ = true;
    wx::settle_x_errors();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return frame_ && frame_->lost() ? window_lost : 0;
  }

 private:
  // The first failure ends the loop; the game window stays until the host
  // goes, as it did while the system showed its fatal box.
  void fail(std::exception_ptr e) {
    if (frame_) frame_->stop_ticks();
    if (!failure_) failure_ = std::move(e);
    wxTheApp->ExitMainLoop();
  }

  std::unique_ptr<wx::runner_frame> frame_;
  std::unique_ptr<wx::log_window> log_;
  wx::settings_sheet_window sheet_;
  std::exception_ptr failure_;
  std::atomic<bool> loop_ended_{false};
};

}  // namespace

std::unique_ptr<runner_host> make_wx_runner_host(int argc, char** argv) {
  if (!start_window_system(argc, argv)) return nullptr;
  // Another program may destroy the game window or the log window.
  wx::hold_x_errors();
  return std::make_unique<wx_runner_host>();
}

}  // namespace platform
