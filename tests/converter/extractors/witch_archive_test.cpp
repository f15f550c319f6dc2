// The Witch worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/witch_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST_F(archive_test, witch_names_after_padding_and_the_closing_entry_dropped) {
  struct witch_case {
    const char* label;
    std::vector<archive_entry> members;
    std::size_t leading_nuls;
    file_map expected;
  };
  // The writer adds the closing entry itself, so the members listed here are the ones expected
  // out; with none listed the run still succeeds and writes nothing. The Japanese name is stored
  // in code page 932 and has to be converted for the output. Three NULs ahead of the names must be
  // skipped, not read as an empty name. The length 9 keeps the NUL inside "ab\0cdef.x".
  const witch_case cases[] = {
      {"plain",
       {{"bg001.bmp", pattern(40, 1)}, {cp932("立ち絵.bmp"), pattern(4000, 2)}},
       0,
       {{"bg001.bmp", pattern(40, 1)}, {"立ち絵.bmp", pattern(4000, 2)}}},
      {"NULs before the names",
       {{"bg001.bmp", pattern(40, 1)}, {"ev0002.bmp", pattern(41, 2)}},
       3,
       {{"bg001.bmp", pattern(40, 1)}, {"ev0002.bmp", pattern(41, 2)}}},
      {"a NUL among the first five characters is skipped",
       {{std::string("ab\0cdef.x", 9), pattern(8, 3)}},
       0,
       {{"abcdef.x", pattern(8, 3)}}},
      {"only the closing entry", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The first two cases both write bg001.bmp with the same bytes, so a stale copy could pass for
    // a fresh one.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto arc = write("data.arc", test_support::witch_arc(c.members, c.leading_nuls));
    EXPECT_EQ(qm::extract_milkyway_witch_archive(ui_, {.input = arc, .output = output()}), 1);
    EXPECT_EQ(outputs(), c.expected);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(archive_test, witch_missing_input) {
  EXPECT_EQ(qm::extract_milkyway_witch_archive(ui_, {.input = dir_ / "none.arc", .output = output()}), 0);
  // Stops the test before boxes[0] is read from an empty list.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "ファイルが存在しません");
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

}  // namespace
}  // namespace plain_archive_test
