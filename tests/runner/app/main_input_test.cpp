/*
 * Drives the application object through its input calls (clicks, confirm, cancel, Tab, the wheel,
 * paging) and checks the state they leave behind. What a call does depends on ui_mode first, and
 * on the game screen also on the system object's mode and skip_mode, so the tests set these before
 * they act. The fixture's script only waits, which keeps the game itself from changing that state.
 * The settings and Esc tests also follow a changed profile to its file on disk.
 */
#include "runner/app/main_program.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/runner/app/main_fixture.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vespra {
namespace {

class main_input_test : public main_test {
 protected:
  void SetUp() override { start("wait(1000000)\n"); }
};

// A skip that starts ends the wait it starts in (the system object sets mode 0).
struct game_input_row {
  // Shown as the trace of a failing row.
  const char* what;
  std::int32_t mode;
  std::int32_t skip;
  // The one input under test, called on the fixture's object after mode and skip are set.
  std::function<void(main&)> act;
  std::int32_t mode_after;
  std::int32_t skip_after;
};

// An input during a skip is used up by stopping it: the mode stays 4 in those rows, so the prompt
// still waits for an answer of its own.
TEST_F(main_input_test, game_screen_answers_waits_and_skips) {
  const std::vector<game_input_row> rows = {
      {"a click answers the click prompt", 4, skip_none, [](main& m) { m.on_left_click(5, 5); }, 0, skip_none},
      {"a click during a Ctrl skip only stops it", 4, skip_all, [](main& m) { m.on_left_click(5, 5); }, 4, skip_none},
      {"Enter while typing shows the rest", 2, skip_none, [](main& m) { m.confirm(); }, 0, skip_typing},
      {"Enter answers a mouse-click wait", 5, skip_none, [](main& m) { m.confirm(); }, 0, skip_none},
      {"Enter with no entry chosen does nothing", 6, skip_none, [](main& m) { m.confirm(); }, 6, skip_none},
      {"Ctrl starts the skip of everything", 4, skip_none, [](main& m) { m.start_ctrl_skip(); }, 0, skip_all},
      {"Ctrl held on keeps a running skip", 4, skip_read, [](main& m) { m.start_ctrl_skip(); }, 4, skip_read},
      {"releasing Ctrl ends a read skip too", 4, skip_read, [](main& m) { m.end_ctrl_skip(); }, 4, skip_none},
      {"Tab stops a running skip", 4, skip_all, [](main& m) { m.cycle_item(false); }, 4, skip_none},
      {"Backspace with no record does nothing", 4, skip_none, [](main& m) { m.step_back(); }, 4, skip_none},
      {"Backspace while typing does nothing", 2, skip_none, [](main& m) { m.step_back(); }, 2, skip_none},
      {"a right click during a skip only stops it", 4, skip_read, [](main& m) { m.on_right_click(0, 0); }, 4,
       skip_none},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The Backspace rows need an empty history, since with a record there would be something to
    // step back to.
    m_.system->system_history.clear();
    // All rows share one object, so mode and skip are set afresh to replace what the row before
    // left.
    m_.system->set_integer_value(ids::system_mode, row.mode);
    m_.system->skip_mode = row.skip;
    row.act(m_);
    EXPECT_EQ(m_.system->mode(), row.mode_after);
    EXPECT_EQ(m_.system->skip_mode, row.skip_after);
    EXPECT_EQ(m_.ui_mode, ui_game);
  }
}

TEST_F(main_input_test, esc_writes_a_changed_profile_before_the_menu_opens_and_closes_it_again) {
  const auto system_file = scratch_.path() / "vespra.vxr";
  // Start-up may have left the file there; once it is removed, finding it again proves that Esc
  // wrote it.
  std::filesystem::remove(system_file);
  m_.system->set_integer_value(ids::system_mode, 4);
  m_.system->profile_dirty = true;
  m_.cancel();
  EXPECT_EQ(m_.ui_mode, ui_menu);
  EXPECT_TRUE(std::filesystem::exists(system_file));
  EXPECT_FALSE(m_.system->profile_dirty);
  // The second Esc acts on the menu that the first one opened, and closes it.
  m_.cancel();
  EXPECT_EQ(m_.ui_mode, ui_game);
}

TEST_F(main_input_test, menu_entries_act_by_their_ids) {
  struct row {
    std::int32_t entry;
    std::int32_t ui_after;
  };
  // Entries 0-7 are ids 3-10: save, load, settings (the sheet, with no
  // action queued, answers Cancel), title.
  for (const row r : {row{2, ui_save}, row{3, ui_load}, row{5, ui_game}, row{6, ui_game}}) {
    SCOPED_TRACE(r.entry);
    // Confirming leaves the menu, so it is opened again for each row.
    m_.set_ui_mode(ui_menu);
    m_.set_current_item(r.entry);
    m_.confirm();
    EXPECT_EQ(m_.ui_mode, r.ui_after);
    m_.set_ui_mode(ui_game);
  }
  // No tick runs after this step, so last_tick_time lags the clock by 250 ms until the return from
  // the sheet brings it up to date.
  host_.clock.advance(250);
  m_.set_ui_mode(ui_menu);
  m_.set_current_item(5);
  m_.confirm();
  EXPECT_EQ(m_.last_tick_time, host_.time().now_ms()) << "the time in the sheet is not counted";
}

// settings_sheet_runner takes the place of the sheet: it edits the document, reports through
// changed whether anything differs and returns true for OK. The values are taken over only when
// both are true, so a Cancel after a change leaves the speed at 3.
TEST_F(main_input_test, the_settings_entry_applies_an_ok_with_changes_and_writes_it_at_once) {
  const auto system_file = scratch_.path() / "vespra.vxr";
  const struct {
    const char* what;
    bool ok;
    bool change;
    bool fail_write;
    std::int32_t text_speed_after;
    bool written;
  } rows[] = {
      {"OK with a change", true, true, false, 6, true},
      {"OK without one", true, false, false, 3, false},
      {"Cancel", false, true, false, 3, false},
      {"OK whose write fails", true, true, true, 6, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Written straight into the globals, so each row starts from the same speed and log mode
    // whatever the last one applied.
    m_.system->global_system[ids::text_speed] = script_value::from_integer(3);
    m_.system->global_system[ids::log_mode] = script_value::from_integer(1);
    m_.close_log_window();
    m_.system->profile_dirty = false;
    std::filesystem::remove(system_file);
    // Starts as true so that the check below also fails when the callback never ran.
    bool ticked_while_open = true;
    m_.settings_sheet_runner = [&](xml& document, bool& changed) {
      // The sheet holds the game with the stopped flag, so a tick made from inside it has to be
      // refused.
      ticked_while_open = m_.tick();
      EXPECT_TRUE(m_.stopped);
      EXPECT_EQ(document.values[shared_string("text_speed")].to_integer(), 3);
      if (row.change) {
        document.values[shared_string("text_speed")] = script_value::from_integer(6);
        // The log's level comes from the document too; its window would take the lines from the capture.
        document.values[shared_string("log_level")] = script_value::from_integer(1);
        if (!row.fail_write) document.values[shared_string("log_mode")] = script_value::from_integer(2);
      }
      // Time spent in the sheet; the check on last_tick_time below shows that the game is not
      // charged for these five seconds.
      host_.clock.advance(5000);
      changed = row.change;
      return row.ok;
    };
    m_.set_ui_mode(ui_menu);
    m_.set_current_item(5);
    {
      test_support::log_capture log(1);
      // The limit ends with this block, so the later Esc can write the file that this confirm
      // could not.
      std::optional<test_support::file_size_limit> limit;
      if (row.fail_write) limit.emplace(16);
      m_.confirm();
      // A failed write is reported in exactly one log line, and the other rows log nothing.
      EXPECT_EQ(log.lines.size(), row.fail_write ? 1u : 0u) << log.text();
    }
    EXPECT_FALSE(ticked_while_open);
    EXPECT_FALSE(m_.stopped);
    EXPECT_EQ(m_.ui_mode, ui_game);
    EXPECT_EQ(m_.last_tick_time, host_.time().now_ms());
    // The new speed holds in memory even when writing it failed.
    EXPECT_EQ(m_.system->global_integer(ids::text_speed), row.text_speed_after);
    EXPECT_EQ(m_.log_window_open(), row.ok && row.change && !row.fail_write);
    EXPECT_EQ(std::filesystem::exists(system_file), row.written);
    if (row.written) {
      EXPECT_NE(test_support::read_text(system_file).find("text_speed"), std::string::npos);
    }
    // A failed write is tried again by the next Esc.
    EXPECT_EQ(m_.system->profile_dirty, row.fail_write);
    if (row.fail_write) {
      m_.cancel();
      EXPECT_TRUE(std::filesystem::exists(system_file));
      EXPECT_FALSE(m_.system->profile_dirty);
      // That Esc also opened the menu, so the next row needs the game screen back.
      m_.set_ui_mode(ui_game);
    }
  }
  // The callback refers to variables of the loop, so it is dropped once the loop is over.
  m_.settings_sheet_runner = nullptr;
}

// A full turn is 120: two halves of 60 use it up and leave 0, and -130 is one turn back with -10
// kept. The remainder has the sign of the movement.
TEST_F(main_input_test, the_wheel_keeps_its_remainder_between_turns) {
  m_.on_wheel(0, 0, 60);
  EXPECT_EQ(m_.wheel_remainder(), 60);
  m_.on_wheel(0, 0, 60);
  EXPECT_EQ(m_.wheel_remainder(), 0);
  m_.on_wheel(0, 0, -130);
  EXPECT_EQ(m_.wheel_remainder(), -10);
}

// Items 0 to 9 are the slots of the page and 10 to 19 the tabs, so page 2 has its tab at item 12.
// move_cursor takes 0 for up and 1 for down.
TEST_F(main_input_test, save_screen_pages_and_cursor) {
  m_.set_ui_mode(ui_save);
  m_.page_down();
  m_.page_down();
  EXPECT_EQ(m_.save_page, 2);
  EXPECT_EQ(m_.current_item(), 12) << "the new page's tab";
  m_.select_first();
  EXPECT_EQ(m_.current_item(), 0);
  m_.move_cursor(0);
  EXPECT_EQ(m_.current_item(), 12) << "up from a slot lands on the current page's tab";
  m_.select_last();
  EXPECT_EQ(m_.current_item(), 9);
  m_.move_cursor(1);
  EXPECT_EQ(m_.current_item(), 9) << "down from the last slot does nothing";
  // Twelve steps from page 2 would reach 14; paging stops at the last page, 9.
  for (int i = 0; i < 12; ++i) m_.page_down();
  EXPECT_EQ(m_.save_page, 9);
  m_.page_up();
  EXPECT_EQ(m_.save_page, 8);
  m_.confirm();
  EXPECT_EQ(m_.ui_mode, ui_save) << "its own page's tab does nothing";
  m_.cancel();
  EXPECT_EQ(m_.ui_mode, ui_game);
}

TEST_F(main_input_test, tab_cycles_the_menu_over_enabled_entries_only) {
  m_.set_ui_mode(ui_menu);
  std::vector<std::int32_t> enabled;
  for (std::int32_t n = 0; n < m_.item_count(); ++n) {
    if (m_.item_enabled(n)) enabled.push_back(n);
  }
  ASSERT_GT(enabled.size(), 1u);
  ASSERT_LT(enabled.size(), static_cast<std::size_t>(m_.item_count())) << "the default menu has a greyed entry";
  std::vector<std::int32_t> forwards;
  // One step more than there are enabled entries, to see the cursor come round to the first again.
  for (std::size_t i = 0; i < enabled.size() + 1; ++i) {
    m_.cycle_item(false);
    forwards.push_back(m_.current_item());
  }
  std::vector<std::int32_t> expected = enabled;
  expected.push_back(enabled.front());
  EXPECT_EQ(forwards, expected);
  // The cursor stands on the first enabled entry here, so one step back has to wrap to the last.
  m_.cycle_item(true);
  EXPECT_EQ(m_.current_item(), enabled.back()) << "Shift+Tab goes back round";
}

}  // namespace
}  // namespace vespra
