// The menu commands of the RepiPack and LostPassage extractors: their rows,
// and whole runs through the common command body.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/pack_archive_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;

// The sv suffix is needed because these filters hold NULs: a plain C string would end after the
// description. The two LostPassage commands differ just in their pattern, one naming data.ac4 and
// the other taking any data.ac* file.
TEST(pack_archive_commands, filters_by_id) {
  test_support::expect_extractor_rows({
      {{40114}, "FFDSystem RepiPack\0*.dat\0\0"sv},
      {{40112}, "LostPassage Archive\0data.ac4\0\0"sv},
      {{40113}, "LostPassage Archive\0data.ac*\0\0"sv},
  });
}

TEST_F(archive_test, repipack_command_end_to_end) {
  auto dat =
      write("clover.dat", test_support::repipack_archive({{"bgm\\a.ogg", pattern(10), true}, {"b", pattern(3)}}));
  EXPECT_EQ(test_support::run_with_picks(ui_, 40114, dat, out_), qm::command_result::success);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
            "[Quillmarch Tern] 処理を完了しました");
  // The backslash in the stored name becomes a folder on disk. The whole output map is compared,
  // so a surplus file fails the test as a missing one would.
  EXPECT_EQ(outputs(), (file_map{{"bgm/a.ogg", pattern(10)}, {"b", pattern(3)}}));
}

TEST_F(archive_test, lostpassage_commands_end_to_end) {
  for (int id : {40112, 40113}) {
    SCOPED_TRACE(id);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The fixture's ui and output folder serve both passes. Without this the second pass would
    // count two boxes, and without the emptied folder it could pass on the first command's output.
    ui_.boxes.clear();
    auto ac = write("data.ac4", test_support::lostpassage_archive({{"se\\a.wav", pattern(10), 1}}));
    EXPECT_EQ(test_support::run_with_picks(ui_, id, ac, out_), qm::command_result::success);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "処理を完了しました");
    EXPECT_EQ(outputs(), (file_map{{"se/a.wav", pattern(10)}}));
  }
}

}  // namespace
}  // namespace plain_archive_test
