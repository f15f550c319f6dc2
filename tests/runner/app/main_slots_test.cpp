/*
 * Checks saving and loading through numbered slot files, and what remains on disk, in the log and
 * on screen when a file is broken or a write fails. The fixture starts a small game on a pinned
 * clock, so the stamps inside a save are known text. A test sets a page, opens a screen and
 * chooses a row, then reads the outcome from the file, from script variable @1 or from a reopened
 * load screen. Failing writes are forced with a file size limit that lasts for one block.
 */
#include "runner/app/main_program.h"
#include "runner/core/file_serializer.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/runner/app/main_fixture.h"
#include "tests/support/runner/local_time.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/runner/xml_builder.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;
using test_support::xml_builder;

using test_support::local_time;

std::size_t lines_naming(const test_support::log_capture& log, const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

// A game that sets @1 and waits, with the stamps pinned.
class main_slots_test : public main_test {
 protected:
  void SetUp() override {
    host_.clock.pinned = local_time(2024, 3, 5, 7, 8, 9);
    start("@1 = 7\nwait(100000)\n");
    // A tick within the same millisecond runs no script, so the clock has to move before @1 is
    // set.
    host_.clock.advance(1);
    m_.tick();
    ASSERT_EQ(variable(), "7");
  }

  std::string variable() const { return m_.system->get_variable(1).to_string().str(); }
  fs::path save_path(const std::string& name) const { return files_.save_dir / name; }
  // Opens the screen on a page and chooses a row of it.
  void choose(std::int32_t screen, std::int32_t page, std::int32_t row) {
    // The page goes first because opening the screen reads that page's slots. The file number is
    // page * 10 + row + 1, with page and row counted from 0: page 1, row 2 gives 13.
    m_.save_page = page;
    m_.set_ui_mode(screen);
    m_.choose_slot(row);
  }
};

TEST_F(main_slots_test, slot_files_are_numbered_with_three_digits) {
  const struct {
    std::int32_t n;
    const char* name;
  } rows[] = {{1, "savedata001.vxr"}, {13, "savedata013.vxr"}, {100, "savedata100.vxr"}};
  for (const auto& row : rows) EXPECT_EQ(slot_file_name(row.n).str(), row.name) << row.n;
}

TEST_F(main_slots_test, a_save_on_page_two_row_three_is_file_thirteen_and_loads_back) {
  choose(ui_save, 1, 2);
  EXPECT_EQ(m_.ui_mode, ui_game);
  EXPECT_FALSE(m_.slot_exists(2)) << "leaving the screen releases the slots";
  const std::string text = test_support::read_text(save_path("savedata013.vxr"));
  EXPECT_NE(text.find("<kind>snapshot</kind>"), std::string::npos);
  EXPECT_NE(text.find("<date>2024-03-05</date>"), std::string::npos);
  EXPECT_NE(text.find("<time>07:08:09</time>"), std::string::npos);

  // A value the file does not hold, so the 7 at the end can only come from the load.
  m_.system->set_variable(1, script_value::from_integer(9));
  m_.save_page = 1;
  m_.set_ui_mode(ui_load);
  for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(m_.slot_exists(i), i == 2) << i;
  EXPECT_EQ(m_.slot_documents[2]->date.str(), "2024-03-05");
  EXPECT_EQ(m_.slot_documents[2]->time.str(), "07:08:09");
  m_.choose_slot(2);
  EXPECT_EQ(m_.ui_mode, ui_game);
  EXPECT_EQ(variable(), "7");
}

TEST_F(main_slots_test, a_new_run_loads_the_slot_at_the_start_of_the_saved_message) {
  // A message begins; a change after its start is not in the save.
  m_.system->push_history();
  // The save is to hold the state that push_history recorded, when @1 was 7, and not the 8 set
  // here.
  m_.system->set_variable(1, script_value::from_integer(8));
  choose(ui_save, 0, 0);
  m_.shut_down();
  // The second application object is handed the same serializer, so it is cleared to start the new
  // run without what the first one left there.
  files_.clear();

  std::ostringstream out;
  platform::headless_ui boxes{&out};
  platform::headless_runner_host host{out, boxes};
  main again{host, audio_, files_, std::make_unique<test_support::fake_glyph_source>()};
  again.set_runner_folder(scratch_.path().string() + "/");
  again.set_command_line({"vespra"});
  ASSERT_TRUE(again.start_up());
  // Three different numbers tell the outcomes apart: 3 means nothing was loaded, 8 that the save
  // took the live value, 7 that it took the recorded one.
  again.system->set_variable(1, script_value::from_integer(3));
  again.set_ui_mode(ui_load);
  ASSERT_TRUE(again.slot_exists(0));
  again.choose_slot(0);
  EXPECT_EQ(again.system->get_variable(1).to_string().str(), "7");
  again.shut_down();
  files_.clear();
}

TEST_F(main_slots_test, a_waiting_preview_is_drawn_before_the_slot_is_chosen) {
  const struct {
    std::int32_t countdown;
    std::size_t repaints;
  } rows[] = {{0, 0}, {40, 1}};
  for (const auto& row : rows) {
    m_.set_ui_mode(ui_save);
    m_.highlighted_item = 4;
    // Above 0 a preview is still waiting to be drawn; at 0 none is due and choosing the row must
    // not repaint.
    m_.hover_countdown = row.countdown;
    // Opening the screen may paint too, so the record is emptied to leave only what choose_slot
    // causes.
    host_.painted.clear();
    m_.choose_slot(4);
    ASSERT_EQ(host_.painted.size(), row.repaints) << row.countdown;
    // The whole screen, at once.
    for (const auto& [area, now] : host_.painted) {
      EXPECT_TRUE(now);
      EXPECT_EQ(area.width, 800);
      EXPECT_EQ(area.height, 600);
    }
    EXPECT_EQ(m_.hover_countdown, 0);
    EXPECT_TRUE(fs::exists(save_path("savedata005.vxr")));
  }
}

TEST_F(main_slots_test, broken_slot_files_show_as_empty_slots) {
  const std::string whole = xml_builder::document("snapshot")
                                .line("<values version=\"1.0\">")
                                .value("@1", "integer", "5")
                                .value("@2", "integer", "6")
                                .close("values")
                                .end_document()
                                .str();
  // Ends before @2 begins, so the one value left is complete and only the missing closing tags
  // betray the cut.
  const std::string cut_between = whole.substr(0, whole.find("<value name=\"@2\""));
  // Keeps the values and the closing tags, to be put under another kind: such a file is refused
  // for its kind, not for being cut.
  const std::string with_values = whole.substr(whole.find("<values"));
  const struct {
    const char* what;
    std::string bytes;
    bool present;
  } rows[] = {
      {"zero-length", "", false},
      {"wrong kind", xml_builder::document("profile").line(with_values).str(), false},
      {"empty kind", xml_builder::document("").line(with_values).str(), false},
      {"no declaration", whole.substr(whole.find("<vespra>")), false},
      {"cut in a tag", whole.substr(0, whole.find("type=\"integer\">5")), false},
      {"cut in a value's text", whole.substr(0, whole.find("6</value>") + 1), false},
      {"cut between values", cut_between, false},
      {"cut before the root's end", whole.substr(0, whole.find("</vespra>")), false},
      {"whole", whole, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // 9 is in none of the files, so it survives exactly when nothing was loaded.
    m_.system->set_variable(1, script_value::from_integer(9));
    test_support::write_text(save_path("savedata001.vxr"), row.bytes);
    {
      // Whatever the player's log level.
      test_support::log_capture log(0);
      // Opening the screen is what reads the files, so a broken one is reported here, in exactly
      // one line.
      m_.set_ui_mode(ui_load);
      EXPECT_EQ(m_.slot_exists(0), row.present);
      EXPECT_EQ(lines_naming(log, "savedata001.vxr"), row.present ? 0u : 1u) << log.text();
    }
    // Only a whole snapshot loads: never a game with part of its state.
    m_.choose_slot(0);
    EXPECT_EQ(variable(), row.present ? "5" : "9");
    EXPECT_EQ(m_.ui_mode, row.present ? ui_game : ui_load);
    // The next save replaces the file.
    choose(ui_save, 0, 0);
    m_.set_ui_mode(ui_load);
    EXPECT_TRUE(m_.slot_exists(0));
    m_.set_ui_mode(ui_game);
  }
}

// The text shown to the player, in UTF-8; the log holds the same text in CP932, hence the
// conversion where the log is checked.
constexpr const char* slot_one_not_saved = "1番にセーブできませんでした（ディスクの空き容量が足りません）";

TEST_F(main_slots_test, a_failed_slot_save_keeps_the_old_file_and_the_next_one_writes) {
  choose(ui_save, 0, 0);
  const fs::path path = save_path("savedata001.vxr");
  const std::string old = test_support::read_text(path);
  // With both flags clear, neither the flag file nor the system file is due for writing, so the
  // log lines below belong to the slot file alone.
  m_.system->read_flags_dirty = false;
  m_.system->profile_dirty = false;
  host_.clock.pinned = local_time(2024, 3, 5, 7, 8, 10);
  {
    test_support::log_capture log(1);
    // 16 bytes is less than the kind element alone, which takes 21, so the save cannot fit. The
    // limit ends with the block, before the retry.
    test_support::file_size_limit limit(16);
    choose(ui_save, 0, 0);
    EXPECT_EQ(m_.ui_mode, ui_game);
    EXPECT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_EQ(lines_naming(log, "save file data"), 1u) << log.text();
    EXPECT_EQ(lines_naming(log, "error : main::save document - " + cp932_text(slot_one_not_saved).str()), 1u)
        << log.text();
    // The player is told, with the slot as the screen numbers it and the reason.
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].caption, "ヴェスプラ");
    EXPECT_EQ(boxes_.boxes[0].text, slot_one_not_saved);
    EXPECT_EQ(err_.str(), "vespra: " + std::string(slot_one_not_saved) + "\n");
  }
  EXPECT_EQ(test_support::read_text(path), old);
  choose(ui_save, 0, 0);
  EXPECT_NE(test_support::read_text(path).find("<time>07:08:10</time>"), std::string::npos);
}

TEST_F(main_slots_test, a_failed_write_of_a_dirty_file_leaves_it_dirty_until_a_good_one) {
  const struct {
    const char* name;
    bool system::*dirty;
    bool (main::*write)();
    std::function<void(main&)> fail;
    // Shutdown is the last chance: there the player is told.
    const char* told;
  } rows[] = {
      // The slot action first: shutdown leaves no screen to open.
      {"flag.vxr", &system::read_flags_dirty, &main::write_flag_file,
       [](main& m) {
         m.set_ui_mode(ui_load);
         m.choose_slot(0);
       },
       nullptr},
      {"flag.vxr", &system::read_flags_dirty, &main::write_flag_file, [](main& m) { m.shut_down(); },
       "flag.vxr に既読の記録を保存できませんでした（ディスクの空き容量が足りません）"},
      {"vespra.vxr", &system::profile_dirty, &main::write_system_file, [](main& m) { m.shut_down(); },
       "vespra.vxr に設定を保存できませんでした（ディスクの空き容量が足りません）"},
  };
  // A save for the slot action to load.
  choose(ui_save, 0, 0);
  // Two rows shut the same object down and the loop goes on using it: its system stays, writes
  // still work, and a second shut_down still tries to save a dirty file.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE((m_.*row.write)());
    const std::string old = test_support::read_text(save_path(row.name));
    host_.clock.pinned = local_time(2025, 1, 2, 3, 4, 5);
    // Both flags are cleared before the row's own is set, so that one file alone is attempted
    // under the limit and the log count is exact.
    m_.system->profile_dirty = false;
    m_.system->read_flags_dirty = false;
    (*m_.system).*row.dirty = true;
    boxes_.boxes.clear();
    err_.str("");
    {
      test_support::log_capture log(1);
      test_support::file_size_limit limit(16);
      row.fail(m_);
      EXPECT_EQ(log.lines.size(), row.told ? 2u : 1u) << log.text();
    }
    if (row.told) {
      ASSERT_EQ(boxes_.boxes.size(), 1u);
      EXPECT_EQ(boxes_.boxes[0].text, row.told);
      EXPECT_EQ(err_.str(), "vespra: " + std::string(row.told) + "\n");
    } else {
      EXPECT_TRUE(boxes_.boxes.empty());
      EXPECT_TRUE(err_.str().empty());
    }
    // The flag has to stay set, or the unsaved change would be forgotten; the good write below is
    // what clears it.
    EXPECT_TRUE((*m_.system).*row.dirty);
    EXPECT_EQ(test_support::read_text(save_path(row.name)), old);
    EXPECT_TRUE((m_.*row.write)());
    EXPECT_FALSE((*m_.system).*row.dirty);
    EXPECT_NE(test_support::read_text(save_path(row.name)).find("<date>2025-01-02</date>"), std::string::npos);
    // Back to the first date, so the next row's old file does not already carry the date looked
    // for.
    host_.clock.pinned = local_time(2024, 3, 5, 7, 8, 9);
  }
}

}  // namespace
}  // namespace vespra
