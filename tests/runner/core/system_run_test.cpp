#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/value_texts.h"
#include "runner/core/xml.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/runner/tick_driver.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::fake_scripts;
using test_support::k_step_effect;
using test_support::k_step_transitions;
using test_support::level_step;
using test_support::recording_audio;
using test_support::tick_driver;

using strings = std::vector<std::string>;

script_value integer(std::int32_t n) { return script_value::from_integer(n); }
script_value text(std::string_view s) { return script_value::from_string(shared_string(s)); }

struct recording_log : log_target {
  strings lines;
  void append_log(std::string_view t) override { lines.emplace_back(t); }
};

class system_run_test : public ::testing::Test {
 protected:
  fake_scripts scripts;
  recording_audio audio;
  k_step_transitions transitions;
  system sys{test_support::fake_seams(scripts, audio, transitions)};

  void SetUp() override {
    sys.global_system[ids::start_script] = text("start.txt");
    sys.global_system[ids::skip_speed] = integer(1);
    sys.global_system[ids::text_speed] = integer(4);
  }
  void TearDown() override {
    log::instance().set_window(nullptr);
    log::instance().level = 0;
    file_serializer::instance().clear();
  }
  void config(value_id id, std::int32_t n) { sys.global_system[id] = integer(n); }
  // A message level on top whose message has been read, or not.
  void message_on_top(bool read) {
    sys.perform_gosub("m.txt", 0, 1, 1, {});
    sys.read_flags.set(sys.read_flags.index_for("m.txt"), 0, read);
  }
  // A selection with two entries waiting in mode 6.
  void waiting_selection(const std::string& second_entry) {
    sys.begin_selection();
    sys.set_integer_value(ids::sel_count, 2);
    sys.set_integer_value(ids::sel_frame_count, 2);
    selection_info e;
    e.marker = 1;
    e.file = "A.txt";
    e.label = "_one";
    sys.set_text_value(ids::sel_info, format_selection_info(e));
    sys.set_text_value(ids::sel_info + 1, second_entry);
    sys.end_selection();
  }
};

TEST_F(system_run_test, the_step_budget_is_ten_per_elapsed_millisecond) {
  std::vector<level_step> steps(100, [](system& s) { s.store_local_variable(1, integer(1)); });
  scripts.set("start.txt", steps);
  sys.restart();
  sys.screen_dirty = sys.text_dirty = false;
  scripts.events.clear();
  EXPECT_FALSE(sys.tick(0));
  EXPECT_TRUE(scripts.events.empty());
  EXPECT_TRUE(sys.tick(3));
  EXPECT_EQ(scripts.events.size(), 30u);
  EXPECT_EQ(scripts.events.back(), "step start.txt -1 30");
}

TEST_F(system_run_test, stepping_stops_at_a_visible_change_or_another_mode) {
  struct stop_case {
    const char* what;
    level_step step;
  };
  const stop_case cases[] = {
      {"screen", [](system& s) { s.screen_dirty = true; }},
      {"text", [](system& s) { s.text_dirty = true; }},
      {"mode", [](system& s) { s.set_integer_value(ids::system_mode, mode_click_wait); }},
  };
  for (const stop_case& c : cases) {
    fake_scripts local;
    system s{test_support::fake_seams(local, audio, transitions)};
    s.global_system[ids::start_script] = text("start.txt");
    local.set("start.txt", {[](system&) {}, c.step, [](system&) {}});
    s.restart();
    s.screen_dirty = s.text_dirty = false;
    EXPECT_TRUE(s.tick(10)) << c.what;
    EXPECT_EQ(local.events.back(), "step start.txt -1 2") << c.what;
  }
}

TEST_F(system_run_test, a_jump_is_carried_out_before_the_next_step_and_the_record_holds_the_new_position) {
  scripts.set("start.txt", {[](system& s) {
                s.history_pending = true;
                s.request_jump(jump_gosub, "./Sub.TXT", -1, 1, 1, "_Entry");
              }});
  scripts.set("sub.txt", {[](system& s) {
                s.set_integer_value(ids::wait_time, 100);
                s.set_mode(mode_wait);
              }});
  sys.restart();
  sys.screen_dirty = sys.text_dirty = false;
  scripts.events.clear();
  sys.tick(1);
  EXPECT_EQ(scripts.events,
            (strings{"step start.txt -1 1", "create sub.txt -1 1 1", "label sub.txt _entry", "step sub.txt -1 1"}));
  EXPECT_EQ(sys.jump.kind, jump_none);
  xml snap;
  sys.save_snapshot(snap);
  EXPECT_EQ(snap.values.at("stack_count"), integer(2));
  EXPECT_EQ(snap.values.at("stack_info0"), text("\"start.txt\",-1,2,1"));
  EXPECT_EQ(snap.values.at("stack_info1"), text("\"sub.txt\",-1,1,1"));
  EXPECT_FALSE(snap.values.contains("system_mode"));  // the wait began after the record
}

TEST_F(system_run_test, call_stack_operations) {
  sys.restart();
  // A goto re-opens the top; on an empty stack it is a gosub.
  sys.perform_goto("b.txt", -1, 4, 2, "_x");
  EXPECT_EQ(scripts.events.back(), "label b.txt _x");
  EXPECT_EQ(sys.stack_info_text(0), "\"b.txt\",-1,4,2");
  EXPECT_TRUE(sys.perform_return());
  EXPECT_EQ(sys.local_integer(ids::stack_count), 0);
  EXPECT_EQ(sys.stack_info_text(0), "");
  EXPECT_FALSE(sys.perform_return());
  EXPECT_TRUE(sys.perform_goto("c.txt", -1, 1, 1, {}));
  EXPECT_EQ(sys.interpreter_stack.size(), 1u);

  for (int i = 1; i < 1000; ++i) ASSERT_TRUE(sys.perform_gosub("d.txt", -1, 1, 1, {}));
  EXPECT_FALSE(sys.perform_gosub("e.txt", -1, 1, 1, {}));
  EXPECT_EQ(sys.interpreter_stack.size(), 1000u);
  EXPECT_EQ(sys.stack_info_text(999), "\"d.txt\",-1,1,1");

  sys.request_jump(jump_goto, "./Dir/File.TXT", 3, 4, 5, "_LaBel");
  EXPECT_EQ(sys.jump.file, "dir/file.txt");
  EXPECT_EQ(sys.jump.label, "_label");
  EXPECT_EQ(sys.jump.message, 3);
}

TEST_F(system_run_test, a_message_return_clears_the_frames_and_marks_the_message_read) {
  struct return_case {
    std::int32_t message_clear;
    bool frames_cleared_at_return;
  };
  for (const return_case c : {return_case{0, true}, {1, false}}) {
    fake_scripts local;
    system s{test_support::fake_seams(local, audio, transitions)};
    s.set_integer_value(ids::message_clear, c.message_clear);
    s.perform_gosub("m.txt", 5, 1, 1, {});
    s.add_message_text("abc", false);
    EXPECT_EQ(s.message_text(0), "abc");
    ASSERT_TRUE(s.perform_return());
    EXPECT_EQ(s.message_text(0).empty(), c.frames_cleared_at_return) << c.message_clear;
    EXPECT_TRUE(s.read_flags.test(s.read_flags.index_of("m.txt"), 5));
    EXPECT_TRUE(s.read_flags_dirty);
    s.read_flags_dirty = false;
    s.perform_gosub("m.txt", 5, 1, 1, {});
    s.perform_return();
    EXPECT_FALSE(s.read_flags_dirty);  // already read
  }
}

TEST_F(system_run_test, typing_speed_follows_message_speed_and_text_speed) {
  struct typing_case {
    std::int32_t message_speed;
    std::int32_t text_speed;
    std::int64_t interval;  // 0: shown at once
  };
  const typing_case cases[] = {
      {20, 3, 40}, {20, 5, 10}, {1, 5, 0},   {20, 1, 160}, {20, 2, 80},
      {20, 4, 20}, {20, 6, 0},  {20, 9, 40}, {0, 3, 0},    {-5, 3, 0},
  };
  for (const typing_case& c : cases) {
    const std::string where = std::to_string(c.message_speed) + "/" + std::to_string(c.text_speed);
    fake_scripts local;
    system s{test_support::fake_seams(local, audio, transitions)};
    s.global_system[ids::text_speed] = integer(c.text_speed);
    s.set_integer_value(ids::message_frame_count, 1);
    s.set_integer_value(ids::message_speed, c.message_speed);
    s.add_message_text("abc", true);
    if (c.interval == 0) {
      EXPECT_EQ(s.message_text(0), "abc") << where;
      EXPECT_EQ(s.mode(), mode_run) << where;
      continue;
    }
    EXPECT_EQ(s.mode(), mode_typing) << where;
    EXPECT_EQ(s.message_text(0), "a") << where;
    EXPECT_EQ(s.reserved_message_text(), "bc") << where;
    tick_driver driver(s);
    std::vector<std::int64_t> shown;
    std::uint32_t length = 1;
    while (driver.now() < 1000 && s.mode() == mode_typing) {
      driver.tick();
      if (s.message_text(0).length() != length) {
        length = s.message_text(0).length();
        shown.push_back(driver.now());
      }
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{c.interval, 2 * c.interval})) << where;
    EXPECT_EQ(s.mode(), mode_run) << where;
    EXPECT_EQ(driver.now(), 3 * c.interval) << where;
  }
}

TEST_F(system_run_test, a_double_byte_character_is_typed_as_one_unit) {
  sys.set_integer_value(ids::message_frame_count, 1);
  sys.set_integer_value(ids::message_speed, 10);
  sys.add_message_text("\x82\xA0\x82\xA2x", true);
  EXPECT_EQ(sys.message_text(0), "\x82\xA0");
  EXPECT_EQ(sys.reserved_message_text(), "\x82\xA2x");
  tick_driver typing(sys);
  typing.run_for(10);
  EXPECT_EQ(sys.message_text(0), "\x82\xA0\x82\xA2");
  typing.run_for(20);
  EXPECT_EQ(sys.message_text(0), "\x82\xA0\x82\xA2x");
  EXPECT_EQ(sys.mode(), mode_run);
  // A lead byte at the very end is shown with what came before.
  sys.set_integer_value(ids::message_frame_count, 2);
  sys.set_integer_value(ids::message_speed + 1, 10);
  sys.add_message_text("y\x82", true);
  EXPECT_EQ(sys.message_text(1), "y");
  EXPECT_EQ(sys.reserved_message_text(), "\x82");
  tick_driver(sys).run_for(10);
  EXPECT_EQ(sys.message_text(1), "y\x82");
}

TEST_F(system_run_test, messages_add_nothing_without_a_frame_and_past_frame_99) {
  sys.add_message_text("lost", false);
  EXPECT_TRUE(sys.local_system.empty());
  sys.set_integer_value(ids::message_frame_count, 101);
  sys.set_integer_value(ids::message_speed + 100, 50);
  sys.add_message_text("far", true);
  EXPECT_EQ(sys.mode(), mode_run);
  EXPECT_EQ(sys.message_info_text(0), "");
  sys.set_integer_value(ids::message_frame_count, INT32_MAX);
  sys.next_message_frame();
  EXPECT_EQ(sys.local_integer(ids::message_frame_count), INT32_MAX);
}

TEST_F(system_run_test, the_prompt_blinks_every_500_ms) {
  sys.wait_message();
  EXPECT_EQ(sys.mode(), mode_prompt);
  EXPECT_TRUE(sys.local_boolean(ids::prompt_visible));
  tick_driver driver(sys);
  std::vector<std::pair<std::int64_t, bool>> changes;
  bool visible = true;
  while (driver.now() < 2000) {
    driver.tick();
    if (sys.local_boolean(ids::prompt_visible) != visible) {
      visible = !visible;
      changes.emplace_back(driver.now(), visible);
      EXPECT_TRUE(driver.trace().back().screen);
    }
  }
  EXPECT_EQ(changes,
            (std::vector<std::pair<std::int64_t, bool>>{{500, false}, {1000, true}, {1500, false}, {2000, true}}));
  sys.set_mode(mode_run);
  EXPECT_FALSE(sys.local_boolean(ids::prompt_visible));
  EXPECT_EQ(sys.local_integer(ids::wait_time), 0);
}

TEST_F(system_run_test, timed_waits_and_unknown_modes_return_to_running) {
  sys.set_integer_value(ids::wait_time, 100);
  sys.set_mode(mode_wait);
  tick_driver driver(sys);
  EXPECT_EQ(driver.run_until([&] { return sys.mode() == mode_run; }, 1000) ? driver.now() : -1, 100);
  for (std::int32_t m : {8, 100, 101, -3}) {
    sys.set_integer_value(ids::system_mode, m);
    EXPECT_FALSE(sys.tick(1));
    EXPECT_EQ(sys.mode(), mode_run) << m;
  }
  sys.set_integer_value(ids::wait_time, INT32_MAX);
  sys.tick(INT64_MAX);
  EXPECT_EQ(sys.local_integer(ids::wait_time), 0);
}

TEST_F(system_run_test, skip_modes_table) {
  struct skip_case {
    std::int32_t old_skip, new_skip, mode, skip_speed;
    bool top_read;
    std::int32_t stored, mode_after;
    bool screen, text;
    strings calls;
  };
  const skip_case cases[] = {
      {0, 1, mode_typing, 1, false, 1, mode_run, false, false, {}},
      {0, 1, mode_prompt, 1, false, 1, mode_prompt, false, false, {}},
      {0, 3, mode_prompt, 1, false, 3, mode_run, true, false, {}},
      {0, 3, mode_click_wait, 1, false, 3, mode_run, false, false, {}},
      {0, 3, mode_wait, 1, false, 3, mode_wait, false, false, {}},
      {0, 3, mode_wait, 2, false, 3, mode_run, false, false, {}},
      {0, 3, mode_effect, 1, false, 3, mode_effect, false, false, {}},
      {0, 3, mode_effect, 3, false, 3, mode_run, true, false, {}},
      {0, 3, mode_selection, 1, false, 3, mode_selection, false, false, {}},
      {0, 3, mode_click_selection, 1, false, 3, mode_click_selection, false, false, {}},
      {0, 2, mode_run, 1, false, 2, mode_run, false, false, {}},
      {0, 2, mode_prompt, 1, true, 2, mode_run, true, false, {}},
      {0, 9, mode_prompt, 1, true, 9, mode_prompt, false, false, {}},
      {3, 3, mode_prompt, 3, true, 3, mode_prompt, false, false, {}},
      {3, 0, mode_run, 3, false, 0, mode_run, true, true, {"cd_play 3 5 1", "wave_play bgm.wav 1"}},
      {3, 0, mode_run, 2, false, 0, mode_run, true, true, {}},
      {2, 3, mode_run, 3, true, 3, mode_run, false, false, {}},  // still skipping: the players stay
      {1, 0, mode_typing, 1, false, 0, mode_typing, true, true, {}},
  };
  for (const skip_case& c : cases) {
    const std::string where = std::to_string(c.old_skip) + "->" + std::to_string(c.new_skip) + " mode " +
                              std::to_string(c.mode) + " speed " + std::to_string(c.skip_speed);
    fake_scripts local;
    recording_audio calls;
    system s{test_support::fake_seams(local, calls, transitions)};
    s.global_system[ids::skip_speed] = integer(c.skip_speed);
    s.perform_gosub("m.txt", 0, 1, 1, {});
    s.read_flags.set(s.read_flags.index_for("m.txt"), 0, c.top_read);
    s.set_text_value(ids::cd_audio_info, "3,5,1");
    s.set_text_value(ids::wave_audio_info, "0,1,\"bgm.wav\"");
    s.set_text_value(ids::image_info + 1, "target");
    s.set_integer_value(ids::message_frame_count, 1);
    s.set_text_value(ids::message_text, "ab");
    s.set_text_value(ids::reserved_message_text, "cd");
    s.set_integer_value(ids::system_mode, c.mode);
    s.set_boolean_value(ids::prompt_visible, c.mode == mode_prompt);
    s.skip_mode = c.old_skip;
    s.screen_dirty = s.text_dirty = false;
    s.set_skip_mode(c.new_skip);
    EXPECT_EQ(s.skip_mode, c.stored) << where;
    EXPECT_EQ(s.mode(), c.mode_after) << where;
    EXPECT_EQ(s.screen_dirty, c.screen) << where;
    EXPECT_EQ(s.text_dirty, c.text) << where;
    EXPECT_EQ(calls.calls, c.calls) << where;
    if (c.mode == mode_typing && c.mode_after == mode_run) {
      EXPECT_EQ(s.message_text(0), "abcd") << where;
      EXPECT_EQ(s.reserved_message_text(), "") << where;
    }
    if (c.mode == mode_effect && c.mode_after == mode_run) {
      EXPECT_EQ(s.image_info_text(0), "target") << where;
    }
  }
}

TEST_F(system_run_test, a_skip_at_speed_3_holds_the_players_and_applies_the_audio_when_it_ends) {
  config(ids::skip_speed, 3);
  sys.set_skip_mode(skip_all);
  EXPECT_TRUE(sys.set_cd_audio_info("4,6,1"));
  EXPECT_TRUE(sys.set_wave_audio_info("0,1,\"loop.wav\""));
  EXPECT_TRUE(sys.set_cd_audio_info("7,7,0"));  // a track without loop is not kept
  EXPECT_TRUE(audio.calls.empty());
  EXPECT_EQ(sys.cd_audio_info_text(), "");
  sys.set_cd_audio_info("4,6,1");
  sys.set_skip_mode(skip_none);
  EXPECT_EQ(audio.calls, (strings{"cd_play 4 6 1", "wave_play loop.wav 1"}));

  audio.calls.clear();
  config(ids::skip_speed, 2);
  sys.set_skip_mode(skip_all);
  sys.set_wave_audio_info("");
  EXPECT_EQ(audio.calls, (strings{"wave_stop"}));
  EXPECT_EQ(sys.wave_audio_info_text(), "");
}

TEST_F(system_run_test, skip_2_follows_the_read_flags_of_the_messages) {
  message_on_top(false);
  sys.set_skip_mode(skip_read);
  EXPECT_EQ(sys.skip_mode, skip_read);  // stored, though refused
  EXPECT_FALSE(sys.can_skip(skip_read));
  sys.perform_return();
  message_on_top(true);
  EXPECT_TRUE(sys.can_skip(skip_read));
  EXPECT_EQ(sys.skip_mode, skip_read);
  sys.perform_gosub("n.txt", 1, 1, 1, {});  // unread: the skip ends
  EXPECT_EQ(sys.skip_mode, skip_none);
  EXPECT_FALSE(sys.is_current_message_read());
  sys.perform_return();
  EXPECT_TRUE(sys.is_current_message_read());
  sys.perform_gosub("start.txt", -1, 1, 1, {});
  EXPECT_FALSE(sys.is_current_message_read());  // a script file is never read
}

TEST_F(system_run_test, the_end_of_a_message_by_skip) {
  struct wait_case {
    std::int32_t skip, skip_speed;
    std::int32_t mode_after, skip_after;
    bool text;
  };
  const wait_case cases[] = {
      {skip_none, 1, mode_prompt, skip_none, true}, {skip_typing, 1, mode_prompt, skip_none, true},
      {skip_read, 1, mode_run, skip_read, true},    {skip_all, 2, mode_run, skip_all, true},
      {skip_all, 3, mode_run, skip_all, false},
  };
  for (const wait_case& c : cases) {
    fake_scripts local;
    system s{test_support::fake_seams(local, audio, transitions)};
    s.global_system[ids::skip_speed] = integer(c.skip_speed);
    s.skip_mode = c.skip;
    s.push_history();
    s.set_integer_value(ids::message_frame_count, 1);
    s.set_text_value(ids::message_text, "line");
    s.wait_message();
    EXPECT_EQ(s.mode(), c.mode_after) << c.skip;
    EXPECT_EQ(s.skip_mode, c.skip_after) << c.skip;
    EXPECT_EQ(s.text_dirty, c.text) << c.skip;
    EXPECT_EQ(s.history_text(0), "line") << c.skip;
  }
}

TEST_F(system_run_test, a_selection_waits_for_the_player_and_jumps_to_the_chosen_entry) {
  sys.restart();
  selection_info b;
  b.marker = 1;
  b.file = "B.TXT";
  b.label = "_Two";
  waiting_selection(format_selection_info(b).str());
  EXPECT_EQ(sys.mode(), mode_selection);
  EXPECT_EQ(sys.local_integer(ids::sel_current), -9999);
  EXPECT_EQ(sys.local_integer(ids::message_frame_count), 2);
  EXPECT_FALSE(sys.local_boolean(ids::sel_preparation));

  // Ctrl during the selection: stored, no effect; the skip is on once chosen.
  sys.set_skip_mode(skip_all);
  EXPECT_EQ(sys.mode(), mode_selection);
  sys.set_integer_value(ids::sel_current, 1);
  scripts.events.clear();
  sys.set_mode(mode_run);
  EXPECT_EQ(sys.mode(), mode_run);
  EXPECT_EQ(sys.skip_mode, skip_all);
  EXPECT_EQ(scripts.events, (strings{"open b.txt -1 1 1", "label b.txt _two"}));
  EXPECT_EQ(sys.sel_info_text(0), "");
  EXPECT_EQ(sys.sel_info_text(1), "");
  EXPECT_FALSE(sys.local_system.contains(ids::sel_count));
  EXPECT_FALSE(sys.local_system.contains(ids::message_frame_count));
}

TEST_F(system_run_test, an_entry_that_does_not_read_keeps_the_selection_waiting) {
  recording_log lines;
  log::instance().level = 2;
  log::instance().set_window(&lines);
  sys.restart();
  waiting_selection("1,0,0,0,0,0,0,0,RGB(0,0,0)\"b.txt\",\"\"");
  for (std::int32_t chosen : {1, 5, -9999, 150}) {
    sys.set_integer_value(ids::sel_current, chosen);
    scripts.events.clear();
    sys.set_mode(mode_run);
    EXPECT_EQ(sys.mode(), mode_selection) << chosen;
    EXPECT_TRUE(scripts.events.empty()) << chosen;
    EXPECT_EQ(sys.local_integer(ids::sel_count), 2) << chosen;
    EXPECT_FALSE(sys.sel_info_text(0).empty()) << chosen;
  }
  EXPECT_EQ(lines.lines.size(), 4u);
  EXPECT_EQ(lines.lines[0], "warning : system::set mode - bad selection info(1)\r\n");
  // Mode 7 waits with -1 until the player's choice is stored.
  sys.set_integer_value(ids::sel_current, 0);
  sys.set_mode(mode_click_selection);
  EXPECT_EQ(sys.mode(), mode_click_selection);
  EXPECT_EQ(sys.local_integer(ids::sel_current), -1);
}

TEST_F(system_run_test, a_selection_without_entries_is_cleared) {
  sys.restart();
  sys.begin_selection();
  EXPECT_TRUE(sys.history_pending);
  sys.end_selection();
  EXPECT_EQ(sys.mode(), mode_run);
  EXPECT_FALSE(sys.local_system.contains(ids::sel_preparation));
  EXPECT_TRUE(sys.screen_dirty && sys.text_dirty);
}

TEST_F(system_run_test, frames_while_a_selection_is_built) {
  sys.begin_selection();
  // Entries that share a frame are put on lines of their own.
  sys.set_text_value(ids::message_text + 1, "entry one");
  sys.set_integer_value(ids::message_frame_count, 1);
  sys.next_message_frame();
  EXPECT_EQ(sys.message_text(1), "entry one\n");
  sys.next_message_frame();
  EXPECT_EQ(sys.message_text(2), "");
  EXPECT_EQ(sys.local_integer(ids::message_frame_count), 3);

  // The text goes to the entry's own frame only, and is never typed.
  sys.set_integer_value(ids::sel_count, 0);
  sys.set_text_value(ids::sel_info, "1,0,0,0,0,5,0,0,RGB(0,0,0)");
  sys.add_message_text("x", true);
  EXPECT_EQ(sys.message_text(2), "");
  sys.set_text_value(ids::sel_info, "1,0,0,0,0,2,0,0,RGB(0,0,0)");
  sys.set_integer_value(ids::message_speed + 2, 50);
  sys.add_message_text("x", true);
  EXPECT_EQ(sys.message_text(2), "x");
  EXPECT_EQ(sys.mode(), mode_run);

  sys.set_integer_value(ids::sel_frame_count, 1);
  sys.clear_message();
  EXPECT_EQ(sys.local_integer(ids::sel_count), 1);
  EXPECT_EQ(sys.local_integer(ids::sel_frame_count), 3);
  EXPECT_EQ(sys.message_text(2), "x");  // kept while the selection is built
  EXPECT_FALSE(sys.local_system.contains(ids::message_frame_count));
}

TEST_F(system_run_test, a_clear_without_a_back_log_line_records_it_and_warns) {
  recording_log lines;
  log::instance().level = 2;
  log::instance().set_window(&lines);
  sys.push_history();
  sys.set_integer_value(ids::message_frame_count, 2);
  sys.set_text_value(ids::message_text, "a\\c(255,0,0)b");
  sys.set_text_value(ids::message_text + 1, "\x82\\c");
  sys.clear_message();
  EXPECT_EQ(sys.history_text(0), "ab : \x82\\c");
  EXPECT_EQ(lines.lines, (strings{"warning : system::clear message - not exist message wait\r\n"}));
  EXPECT_TRUE(sys.text_dirty);
  EXPECT_EQ(sys.message_text(0), "");
  lines.lines.clear();
  sys.clear_message();  // the record has its line now
  EXPECT_TRUE(lines.lines.empty());
}

TEST_F(system_run_test, a_transition_waits_step_times_factor_times_50_ms_and_ends_on_its_target) {
  struct effect_case {
    char letter;
    std::int32_t effect_step;
    int k;
    std::int64_t wait;         // per effect step
    std::vector<int> visited;  // steps the effect showed
  };
  const effect_case cases[] = {
      {'t', 4, 20, 400, {4, 8, 12, 16}},
      {'y', 3, 10, 150, {3, 6, 9}},
      {'h', 0, 3, 50, {1, 2}},
      {'s', 4, 6, 50, {1, 2, 3, 4, 5}},  // a shake shows every step
  };
  for (const effect_case& c : cases) {
    const std::string where(1, c.letter);
    fake_scripts local;
    k_step_transitions fake;
    system s{test_support::fake_seams(local, audio, fake)};
    s.global_system[ids::effect_step] = integer(c.effect_step);
    s.set_text_value(ids::image_info, "old");
    s.set_text_value(ids::image_info + 1, "target");
    // As the effect commands start it.
    s.set_text_value(ids::image_info, k_step_effect(c.letter, 0, c.k));
    s.set_mode(mode_effect);
    s.set_integer_value(ids::wait_time, static_cast<std::int32_t>(c.wait));
    tick_driver driver(s);
    std::vector<std::int64_t> advanced;
    shared_string shown = s.image_info_text(0);
    while (driver.now() < 10000 && s.mode() == mode_effect) {
      EXPECT_TRUE(driver.tick()) << where;
      if (s.image_info_text(0) != shown) {
        shown = s.image_info_text(0);
        advanced.push_back(driver.now());
        EXPECT_TRUE(driver.trace().back().screen) << where;
      }
    }
    EXPECT_EQ(fake.visited, c.visited) << where;
    ASSERT_EQ(advanced.size(), c.visited.size() + 1) << where;
    for (std::size_t i = 0; i < advanced.size(); ++i)
      EXPECT_EQ(advanced[i], static_cast<std::int64_t>(i + 1) * c.wait) << where << " " << i;
    EXPECT_EQ(s.image_info_text(0), "target") << where;
    EXPECT_EQ(s.mode(), mode_run) << where;
  }
}

TEST_F(system_run_test, without_transition_functions_an_effect_ends_at_its_first_step) {
  system bare;
  bare.set_text_value(ids::image_info + 1, "target");
  bare.set_text_value(ids::image_info, "t(0,0,16,0,0,0,0,800,600,a,b)");
  bare.set_mode(mode_effect);
  EXPECT_TRUE(bare.tick(1));
  EXPECT_EQ(bare.mode(), mode_run);
  EXPECT_EQ(bare.image_info_text(0), "target");
  EXPECT_FALSE(bare.set_cd_audio_info("1,2,1"));  // no players: the call fails
  EXPECT_FALSE(bare.perform_gosub("a.txt", -1, 1, 1, {}));
}

class message_file_test : public system_run_test {
 protected:
  test_support::scratch_folder dir;
  void use_files(const std::vector<test_support::pack_member>& files) {
    test_support::write_unpack_folder(dir.path(), files);
    file_serializer& f = file_serializer::instance();
    f.clear();
    f.base_dir = dir.path();
    f.add_game_sources();
  }
};

TEST_F(message_file_test, a_message_is_typed_waits_for_the_click_and_is_read_after_its_return) {
  use_files({{"MSG.TXT", "1 \"Hello \x82\xA0\"\r\n2 \"Other\"\r\n"}});
  scripts.set("start.txt", {
                               [](system& s) {
                                 s.set_text_value(ids::prompt_info, "1,600,560");
                                 s.set_integer_value(ids::message_speed, 10);
                               },
                               [](system& s) { s.request_jump(jump_gosub, "MSG.TXT", 1, 1, 1, {}); },
                               [](system& s) { s.store_local_variable(1, integer(1)); },
                           });
  scripts.set("msg.txt", test_support::message_steps(), 1);
  sys.restart();
  tick_driver driver(sys);
  ASSERT_TRUE(driver.run_until([&] { return sys.mode() == mode_typing; }, 10));
  EXPECT_EQ(sys.message_text(0), "H");
  EXPECT_EQ(sys.cur_message_filename(), "msg.txt");
  EXPECT_EQ(sys.script_history.size(), 1u);
  ASSERT_TRUE(driver.run_until([&] { return sys.mode() == mode_prompt; }, 1000));
  EXPECT_EQ(sys.message_text(0), "Hello \x82\xA0");
  EXPECT_FALSE(sys.is_current_message_read());
  sys.set_mode(mode_run);
  ASSERT_TRUE(driver.run_until([&] { return sys.get_variable(1) == integer(1); }, 10));
  EXPECT_TRUE(sys.read_flags.test(sys.current_flag_index, 1));
  EXPECT_FALSE(sys.read_flags.test(sys.current_flag_index, 2));
  EXPECT_TRUE(sys.read_flags_dirty);
  EXPECT_EQ(sys.history_text(0), "Hello \x82\xA0");
  EXPECT_EQ(sys.message_text(0), "");
  // The restart's redraw ends the first tick after one step; the message
  // starts at the second. Seven characters 10 ms apart, the typing mode left
  // 10 ms after the last, the prompt at the next step.
  EXPECT_EQ(driver.entered(mode_typing), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(driver.entered(mode_prompt), (std::vector<std::int64_t>{73}));
}

TEST_F(message_file_test, a_failing_second_message_file_keeps_the_first) {
  use_files({{"a.txt", "1 \"first\"\n"}, {"bad.txt", "1 \"x\"\n\\q"}});
  ASSERT_TRUE(sys.switch_message_file("./A.TXT"));
  const std::int32_t first_index = sys.current_flag_index;
  for (const char* other : {"bad.txt", "missing.txt"}) {
    EXPECT_FALSE(sys.switch_message_file(other)) << other;
    EXPECT_EQ(sys.cur_message_filename(), other);
    EXPECT_EQ(sys.message_texts.file_name(), "a.txt");
    EXPECT_EQ(sys.message_texts.text(1), "\"first\"");
    EXPECT_EQ(sys.current_flag_index, first_index);
  }
  file_data stream;
  sys.open_script_text(stream, "bad.txt", 1);
  EXPECT_EQ(stream.size(), 0u);
  sys.open_script_text(stream, "a.txt", 1);
  EXPECT_EQ(stream.view(), "\"first\"");
  file_data script;
  sys.open_script_text(script, "bad.txt", -1);
  EXPECT_EQ(script.view(), "1 \"x\"\n\\q");
  EXPECT_EQ(sys.read_flags.flags_of(first_index)->size(), 1u);  // highest number 1: two bits
}

}  // namespace
}  // namespace vespra
