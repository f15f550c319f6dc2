// The circus worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/circus_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

// The command id decides how wide the name field is, so each archive is built with the width its
// command reads: 36 for 40103, 48 for 40105.
TEST_F(archive_test, circus_name_width_by_command_and_last_member_to_the_end) {
  struct circus_case {
    int command;
    std::size_t width;
  };
  for (const auto& c : {circus_case{40103, 36}, circus_case{40105, 48}}) {
    SCOPED_TRACE(c.command);
    // Both cases write the same two names, so files left by the first could hide a failure in the
    // second.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto dat =
        test_support::circus_voice_dat({{"v0001.xpcm", pattern(500, 7)}, {"v0002.xpcm", pattern(64, 8)}}, c.width);
    const bytes tail = pattern(21, 9);  // bytes after the last member belong to it
    dat.insert(dat.end(), tail.begin(), tail.end());
    auto input = write("voice.dat", dat);
    EXPECT_EQ(qm::extract_circus_voice_pack(ui_, {.id = c.command, .input = input, .output = output()}), 1);
    // The second member is packed as 64 bytes but read up to the end of the file, so 64 + 21 = 85
    // bytes are expected.
    bytes last = pattern(64, 8);
    last.insert(last.end(), tail.begin(), tail.end());
    EXPECT_EQ(outputs(), (file_map{{"v0001.xpcm", pattern(500, 7)}, {"v0002.xpcm", last}}));
  }
}

// Two entries at one offset: the first is an empty member, and its file is made.
TEST_F(archive_test, circus_empty_member_is_created) {
  // A member ends where the next one starts: the first takes 50 bytes, and the second and third
  // both start right after it, which leaves the second with length 0.
  auto input =
      write("voice.dat", test_support::circus_voice_dat(
                             {{"v0001.xpcm", pattern(50, 7)}, {"v0002.xpcm", {}}, {"v0003.xpcm", pattern(9, 8)}}, 36));
  EXPECT_EQ(qm::extract_circus_voice_pack(ui_, {.id = 40103, .input = input, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"v0001.xpcm", pattern(50, 7)}, {"v0002.xpcm", {}}, {"v0003.xpcm", pattern(9, 8)}}));
  EXPECT_TRUE(ui_.boxes.empty());
}

// The archive is well formed, so the id alone causes the refusal, and nothing may be written
// before it is noticed.
TEST_F(archive_test, circus_grayed_ids_refused) {
  auto input = write("voice.dat", test_support::circus_voice_dat({{"v.xpcm", pattern(10)}}, 36));
  for (int id : {40104, 40106}) {
    EXPECT_EQ(qm::extract_circus_voice_pack(ui_, {.id = id, .input = input, .output = output()}), 0);
  }
  EXPECT_TRUE(outputs().empty());
  // Boxes pile up over the loop, one for each refused id. The assert also keeps the index below in
  // range.
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

TEST_F(archive_test, circus_input_failures) {
  EXPECT_EQ(qm::extract_circus_voice_pack(ui_, {.id = 40103, .input = dir_ / "none.dat", .output = output()}), 0);
  // Four bytes holding the value 1000 and nothing after them: the file opens, so this reaches the
  // second message and not the path one.
  auto bad = write("bad.dat", test_support::byte_writer().le32(1000).take());
  EXPECT_EQ(qm::extract_circus_voice_pack(ui_, {.id = 40103, .input = bad, .output = output()}), 0);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"ファイルのパスが無効です", "ファイルに問題があります"}));
}

}  // namespace
}  // namespace plain_archive_test
