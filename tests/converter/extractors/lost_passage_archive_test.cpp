// The LostPassage reader and workers on generated archives: these members in,
// these files out; the entries listed with their paths, methods and dates;
// the entry dates read as Japan time.
#include "converter/extractors/lost_passage_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/shared/mixed_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::lostpassage_member;

// ---- LostPassage --------------------------------------------------------------------

TEST_F(archive_test, lostpassage_members_out_as_named) {
  const bytes text = test_support::mixed_bytes(70001, 4);
  // The last value is the method: 0 for raw, 1 for lz77. Names use both separators, and each must
  // become a folder. In cp932 the second byte of 表 is 0x5C, the code of the backslash, so a split
  // made byte by byte would cut that name in the wrong place.
  const std::vector<lostpassage_member> members = {
      {"top.wav", pattern(1000, 1), 0},
      {"bgm\\sub\\x.ogg", text, 1},
      {"cg/ev/01.bmp", pattern(65537, 2), 0},
      {cp932("表示\\表.txt"), pattern(9, 3), 1},
  };
  // The same members are packed with two values of base_before_data; where the writer puts the
  // base must not change what comes out.
  for (std::uint32_t base_before : {0u, 300u}) {
    SCOPED_TRACE(base_before);
    // Emptying the folder keeps files of the first round from standing in for missing ones in the
    // second.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto ac = write("data.ac4", test_support::lostpassage_archive(members, {.base_before_data = base_before}));
    EXPECT_EQ(qm::extract_lostpassage_sound_archive(ui_, {.input = ac, .output = output()}), 1);
    EXPECT_EQ(outputs(), (file_map{{"top.wav", pattern(1000, 1)},
                                   {"bgm/sub/x.ogg", text},
                                   {"cg/ev/01.bmp", pattern(65537, 2)},
                                   {"表示/表.txt", pattern(9, 3)}}));
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(archive_test, lostpassage_unknown_method_writes_no_file) {
  // Method 2 is unknown. Its member gets no file, not even an empty one, while a.bin is still
  // extracted; the result is 0 and one box names b.bin.
  const std::vector<lostpassage_member> members = {{"a.bin", pattern(10, 1), 0}, {"b.bin", pattern(10, 2), 2}};
  auto ac = write("data.ac1", test_support::lostpassage_archive(members));
  EXPECT_EQ(qm::extract_lostpassage_image_archive(ui_, {.input = ac, .output = output()}), 0);
  EXPECT_EQ(outputs(), (file_map{{"a.bin", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("b.bin"), std::string::npos);
}

TEST(lostpassage_reader, entries_listed_with_path_name_and_date) {
  const std::vector<lostpassage_member> members = {{"voice\\a01.wav", pattern(4, 1), 0, "2000/03/01 00:00:00"},
                                                   {"b.bmp", pattern(4, 2), 1, "1970/01/01 09:00:00"},
                                                   {"c", pattern(4, 2), 7, "2004/05/06 07:08:09"}};
  const bytes archive = test_support::lostpassage_archive(members);
  // Opening fills the stream and its layout, which the entry reader needs, so it comes before any
  // read.
  qm::pack_stream stream;
  ASSERT_EQ(qm::open_lostpassage_archive(archive, stream), qm::pack_ok);
  ASSERT_EQ(stream.layout.count, 3u);
  const char* methods[] = {"raw", "lz77", "unknown"};
  for (std::size_t i = 0; i < 3; ++i) {
    qm::pack_listing_record r;
    // 99 is no method used here, so a value that the reader failed to set would be noticed.
    std::uint32_t method = 99;
    std::uint64_t position = 0;
    // A 12-byte header comes first, then entries of 100 bytes: 12, 112 and 212. Listing succeeds
    // even for method 7, which only extraction would have to understand.
    ASSERT_EQ(qm::read_lostpassage_entry(&method, &position, stream, r, 12 + 100 * i), qm::pack_ok);
    EXPECT_EQ(r.method, methods[i]);
    EXPECT_EQ(method, members[i].method);
    EXPECT_LT(position, archive.size());
  }
  qm::pack_listing_record r;
  // Both result pointers may be null when just the listing record is wanted.
  ASSERT_EQ(qm::read_lostpassage_entry(nullptr, nullptr, stream, r, 12), qm::pack_ok);
  // The path keeps its closing separator, so path and name joined give the stored name back.
  EXPECT_EQ(r.path, "voice\\");
  EXPECT_EQ(r.name, "a01.wav");
  // Midnight on 1 March in Japan is 15:00 on 29 February in UTC: 951,782,400 for the start of that
  // day plus 54,000.
  EXPECT_EQ(r.date, 951'836'400);
}

// ---- Dates --------------------------------------------------------------------------

TEST(lostpassage_dates, japan_time_to_seconds_since_1970) {
  struct date_case {
    const char* text;
    std::int64_t seconds;
  };
  // Japan is nine hours ahead of UTC, so 09:00 on the first day of 1970 is second 0. An impossible
  // month gives 0 as well, not an error.
  const date_case cases[] = {
      {"1970/01/01 09:00:00", 0},
      {"2000/03/01 00:00:00", 951'836'400},
      {"2000/02/29 09:00:00", 951'782'400},
      {"2004/13/01 00:00:00", 0},              // month 13
      {"2004/00/01 00:00:00", 0},              // month 0
      {"1960/01/01 09:00:01", 1},              // years before 1970 count as 1970
      {"2038/01/19 12:14:08", 2'147'483'648},  // past 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(qm::parse_entry_date(c.text), c.seconds) << c.text;
  // Leading zeros do not make the number octal, which would give 34.
  EXPECT_EQ(qm::parse_decimal("0042"), 42);
  // 1900 and 2100 divide by 100 but not by 400, so they are common years; 2000 divides by both.
  const std::pair<int, bool> leaps[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false}, {2001, false}};
  for (auto [year, leap] : leaps) EXPECT_EQ(qm::is_leap_year(year), leap) << year;
}

}  // namespace
}  // namespace plain_archive_test
