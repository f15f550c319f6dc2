// The GIFT worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/gift_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST_F(archive_test, gift_members_out_as_named) {
  struct gift_case {
    const char* label;
    std::vector<archive_entry> members;
    file_map expected;
  };
  // The second case packs no members, which the archive stores as a count of 1. It must succeed
  // with an empty folder, just as the fuller ones succeed with their files.
  const gift_case cases[] = {
      {"folders and Japanese names", sample_members(), sample_files()},
      {"count of 1: nothing", {}, {}},
      {"one member", {{"a.bin", pattern(9)}}, {{"a.bin", pattern(9)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Needed for the second case above all: it expects no files, and those of the first case would
    // make it fail.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto pak = write("data.pak", test_support::gift_pak(c.members));
    EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = pak, .output = output()}), 1);
    EXPECT_EQ(outputs(), c.expected);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

// An all-zero header is built by hand here, since an empty member list gives a count of 1 and not
// 0.
TEST_F(archive_test, gift_count_zero_extracts_nothing_and_succeeds) {
  test_support::byte_writer w;
  w.fill(64);  // count 0 at 56
  auto pak = write("data.pak", w.take());
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = pak, .output = output()}), 1);
  EXPECT_TRUE(outputs().empty());
}

// A path that does not exist is reported by the return value alone, with no box, unlike the circus
// worker.
TEST_F(archive_test, gift_missing_input_fails_quietly) {
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = dir_ / "none.pak", .output = output()}), 0);
  EXPECT_TRUE(ui_.boxes.empty());
}

}  // namespace
}  // namespace plain_archive_test
