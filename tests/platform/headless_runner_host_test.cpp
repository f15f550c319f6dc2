/*
 * Checks the headless host's loop, window and log output against a simulated clock. The schedule's
 * hooks and the window's event handler write into one shared trace, so the tests can assert the
 * exact order of hooks, ticks, posted tasks and destruction. What the host prints goes to a string
 * stream that is compared line by line.
 */
#include "platform/headless_runner_host.h"

#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// Writes what the host asks of it into the same trace as the schedule.
class traced_events : public runner_window_events {
 public:
  // Keeps references only, so the trace and the clock must outlive this object.
  explicit traced_events(std::vector<std::string>& trace, clock& time) : trace_(trace), time_(time) {}
  bool on_tick() override {
    trace_.push_back("tick " + std::to_string(time_.now_ms()));
    return true;
  }
  void on_key(const host_key&) override {}
  void on_mouse_move(std::int32_t, std::int32_t) override {}
  void on_left_click(std::int32_t, std::int32_t) override {}
  void on_right_click(std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  pixel_view back_buffer() override { return {}; }
  void on_destroy() override { trace_.push_back("destroy"); }

 private:
  std::vector<std::string>& trace_;
  clock& time_;
};

class headless_runner_host_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // With both hooks and on_tick writing to trace_, a full turn reads "before", "tick", "after",
    // each with the simulated time.
    host_.schedule.before_tick = [this](std::int64_t t) { trace_.push_back("before " + std::to_string(t)); };
    host_.schedule.after_tick = [this](std::int64_t t) { trace_.push_back("after " + std::to_string(t)); };
  }
  // Splits the output at line breaks; a missing break after the last line would go unnoticed.
  std::vector<std::string> lines() const {
    std::vector<std::string> r;
    std::istringstream in(out_.str());
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
  }

  // The declaration order matters: boxes_ takes the address of out_, host_ takes both, and events_
  // binds trace_ and the host's clock, so each must follow what it uses.
  std::ostringstream out_;
  headless_ui boxes_{&out_};
  headless_runner_host host_{out_, boxes_};
  std::vector<std::string> trace_;
  traced_events events_{trace_, host_.time()};
};

TEST_F(headless_runner_host_test, the_loop_steps_the_clock_and_closes_at_the_run_time) {
  // Steps of 3 up to 6 give full turns at 0 and 3. At 6 the before hook still runs, but the window
  // closes in place of a third tick.
  host_.schedule.run_ms = 6;
  host_.schedule.tick_ms = 3;
  ASSERT_TRUE(host_.create_main_window(320, 240, "game", true, events_));
  // Only one main window may be open, so a second request is refused and the first stays in use.
  EXPECT_FALSE(host_.create_main_window(320, 240, "second", true, events_));
  EXPECT_EQ(host_.run_loop(), 0);
  EXPECT_EQ(trace_, (std::vector<std::string>{"before 0", "tick 0", "after 0", "before 3", "tick 3", "after 3",
                                              "before 6", "destroy"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"[window] closed 6"}));
  EXPECT_FALSE(host_.window_open());
}

TEST_F(headless_runner_host_test, a_close_asked_in_a_tick_ends_the_loop_in_that_tick) {
  host_.schedule.run_ms = 100;
  // Replaces the hook from SetUp, which is why the expected trace has no "after" lines. The close
  // at time 2 ends the loop long before run_ms.
  host_.schedule.after_tick = [this](std::int64_t t) {
    if (t == 2) host_.close_main_window();
  };
  ASSERT_TRUE(host_.create_main_window(8, 8, "game", false, events_));
  host_.run_loop();
  EXPECT_EQ(trace_,
            (std::vector<std::string>{"before 0", "tick 0", "before 1", "tick 1", "before 2", "tick 2", "destroy"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"[window] closed 2"}));
}

TEST_F(headless_runner_host_test, posted_tasks_run_at_the_next_turn_and_are_dropped_after_the_loop) {
  host_.schedule.run_ms = 2;
  // A task posted from the before hook runs ahead of the tick of the same turn, while one posted
  // before the loop starts runs ahead of the first hook.
  host_.schedule.before_tick = [this](std::int64_t t) {
    trace_.push_back("before " + std::to_string(t));
    if (t == 0) host_.post([this] { trace_.push_back("posted"); });
  };
  ASSERT_TRUE(host_.create_main_window(8, 8, "game", false, events_));
  host_.post([this] { trace_.push_back("first"); });
  host_.run_loop();
  EXPECT_EQ(trace_, (std::vector<std::string>{"first", "before 0", "posted", "tick 0", "after 0", "before 1", "tick 1",
                                              "after 1", "before 2", "destroy"}));
  trace_.clear();
  // The loop is over, so this task must not run, neither at once nor later.
  host_.post([this] { trace_.push_back("late"); });
  EXPECT_TRUE(trace_.empty());
}

TEST_F(headless_runner_host_test, window_lines) {
  ASSERT_TRUE(host_.create_main_window(8, 8, "game", false, events_));
  std::string why;
  EXPECT_TRUE(host_.set_full_screen(true, &why));
  // Asking for the mode already in force succeeds but prints no second line.
  EXPECT_TRUE(host_.set_full_screen(true, &why));
  // Log lines are printed only while a log window exists: this one comes too early and the one
  // after close_now too late, so neither is in the expected output.
  host_.append_log_line("before the log window");
  EXPECT_TRUE(host_.create_log_window());
  host_.append_log_line("report : one");
  EXPECT_TRUE(host_.set_full_screen(false, &why));
  // A non-empty refusal makes the switch fail with this text in why; the host stays windowed and
  // prints nothing for the attempt.
  host_.full_screen_refusal = "no mode";
  EXPECT_FALSE(host_.set_full_screen(true, &why));
  EXPECT_EQ(why, "no mode");
  EXPECT_FALSE(host_.full_screen());
  EXPECT_EQ(host_.message_box("a\nb", "cap", mb_ok), id_ok);
  // The loop never ran, so the clock still stands at 0 in the closing line.
  host_.close_now();
  host_.append_log_line("after the window");
  EXPECT_EQ(lines(), (std::vector<std::string>{"[window] full screen on", "[log] report : one",
                                               "[window] full screen off", "[cap] a\\nb", "[window] closed 0"}));
  EXPECT_EQ(trace_, (std::vector<std::string>{"destroy"}));
}

TEST_F(headless_runner_host_test, stamps_are_pinned_or_local) {
  std::tm pinned{};
  // tm_year counts from 1900, so 124 means 2024. The unpinned check below therefore needs a
  // machine clock set to that year or later.
  pinned.tm_year = 124;
  pinned.tm_mday = 2;
  host_.clock.pinned = pinned;
  EXPECT_EQ(host_.time().local_time().tm_year, 124);
  host_.clock.pinned.reset();
  EXPECT_GE(host_.time().local_time().tm_year, 124);
}

}  // namespace
}  // namespace platform
