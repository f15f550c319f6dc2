// The menu commands of the index-table extractors: their filters and notices,
// and whole runs through the common command body.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/command_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;

// Checks the filter stored for each id; where a row lists two ids, both commands share the same
// one.
TEST(plain_archive_commands, filters_by_id) {
  test_support::expect_extractor_rows({
      {{40253}, "GIFT GameData\0*.pak\0\0"sv},
      {{40035, 40058}, "UNiSON SHIFT Archive\0*.vct\0\0"sv},
      {{40103, 40105}, "circus voice pack\0*.dat\0\0"sv, 1},
      {{40088}, "Witch Archive\0*.arc\0\0"sv},
      {{40019, 40044}, "LIBID CG Pack\0*.bid\0\0"sv},
      {{40211}, "Augst Data Pac\0*.nsa\0\0"sv},
      {{40232}, "はにはにGameData\0*.nsa\0\0"sv},
      {{40233}, "Patisserie DataHeader\0*.lst\0\0"sv},
      {{40213}, "すたじお緑茶GameData\0*.uni\0\0"sv},
      {{211}, "Xuse CG Archive\0*.aif\0\0"sv},
      {{212}, "Xuse Voice Archive\0BV*\0\0"sv},
      {{213}, "Xuse SE Archive\0*.dat\0\0"sv},
      {{214}, "Xuse Music Archive\0bgm0000.dat\0\0"sv},
  });
  // 13 characters of description, a NUL, 5 of pattern and two closing NULs make 21. The table thus
  // keeps the whole filter, not a copy cut at its first NUL.
  EXPECT_EQ(qm::standard_command_table().find(40253)->filter.size(), 21u);
}

// The notice is a yes/no question put before any picker. Answering no ends the command with that
// one box and no title recorded.
TEST(plain_archive_commands, circus_asks_first_and_stops_on_no) {
  platform::headless_ui ui;
  ui.answers = {platform::id_no};
  EXPECT_EQ(qm::run_command(40103, ui), qm::command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_yesno | platform::mb_iconinformation);
  // Searching backwards from position 0 can match only at the start, so this tests the opening
  // words and leaves the rest of the notice free.
  EXPECT_EQ(ui.boxes[0].text.rfind("現在開発途中のため、", 0), 0u);
  EXPECT_TRUE(ui.pick_titles.empty());
}

// These two ids are refused outright: one box with the warning icon alone, not the yes/no question
// of 40103, and no file asked for.
TEST(plain_archive_commands, grayed_circus_ids_refused_without_picks) {
  for (int id : {40104, 40106}) {
    platform::headless_ui ui;
    EXPECT_EQ(qm::run_command(id, ui), qm::command_result::ended);
    EXPECT_TRUE(ui.pick_titles.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconwarning);
  }
}

TEST_F(archive_test, gift_command_end_to_end) {
  // One member lies in a subfolder and one at the top, so the run has to turn the stored backslash
  // into a folder and also write directly into the output folder.
  auto pak = write("sample.pak", test_support::gift_pak({{"bgm\\a.ogg", pattern(10)}, {"b.txt", pattern(3)}}));
  EXPECT_EQ(test_support::run_with_picks(ui_, 40253, pak, out_), qm::command_result::success);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
            "[Quillmarch Tern] 処理を完了しました");
  // Comparing the full map checks names, bytes and the absence of other files at once.
  EXPECT_EQ(outputs(), (file_map{{"bgm/a.ogg", pattern(10)}, {"b.txt", pattern(3)}}));
}

}  // namespace
}  // namespace plain_archive_test
