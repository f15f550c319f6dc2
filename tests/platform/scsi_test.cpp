/*
 * Checks device opening and READ TOC parsing from tables of cases, without a real drive. Opening
 * runs through a backend whose open and close are lambdas, so a row decides which attempt fails
 * while the test records the flags and the descriptor closed. The TOC rows hand bytes, mostly
 * built by toc_answer, to parse_toc and compare the tracks it calls audio. A final test feeds the
 * headless drive scripts it must refuse.
 */
#include "platform/scsi.h"

#include "platform/headless_cd_drive.h"
#include "tests/support/shared/cd_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace platform::scsi;

namespace {

struct open_case {
  const char* name;
  int rdwr_errno;  // 0: the read-write open succeeds
  // Plays no part when the read-write open succeeds; otherwise 0 lets the read-only open succeed.
  int rdonly_errno;
  bool opened, writable, hint;
  // The error of the last attempt: EPERM followed by EACCES reports EACCES, and a refusal followed
  // by a successful read-only open reports 0.
  int error;
};

class ScsiOpen : public ::testing::TestWithParam<open_case> {};

TEST_P(ScsiOpen, ReadWriteThenReadOnly) {
  const open_case& c = GetParam();
  std::vector<int> flags_seen;
  // Stays -1 if close is never called, which is what the rows that open nothing expect.
  int closed = -1;
  backend b;
  b.open = [&](const std::string& path, int flags) {
    EXPECT_EQ(path, "/dev/sr0");
    flags_seen.push_back(flags);
    // The access mode has to be masked out: O_NONBLOCK is set as well, and O_RDONLY is 0 on Linux,
    // so it cannot be tested as a bit.
    const int e = (flags & O_ACCMODE) == O_RDWR ? c.rdwr_errno : c.rdonly_errno;
    if (e) {
      errno = e;
      return -1;
    }
    return 42;
  };
  b.close = [&](int fd) { closed = fd; };
  open_report report;
  {
    // The device lives only in this block, so its destructor has closed the descriptor by the time
    // closed is compared with 42.
    device d = open_device(b, "/dev/sr0", report);
    EXPECT_EQ(d.is_open(), c.opened);
    EXPECT_EQ(d.writable(), c.writable);
  }
  EXPECT_EQ(report.permission_hint, c.hint);
  EXPECT_EQ(report.error_number, c.error);
  EXPECT_EQ(closed, c.opened ? 42 : -1);
  ASSERT_FALSE(flags_seen.empty());
  EXPECT_EQ(flags_seen[0], O_RDWR | O_NONBLOCK);
  // A successful read-write open makes no second attempt, so the second flags are checked only if
  // there are any.
  if (flags_seen.size() > 1) {
    EXPECT_EQ(flags_seen[1], O_RDONLY | O_NONBLOCK);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScsiOpen,
                         ::testing::Values(open_case{"read_write", 0, 0, true, true, false, 0},
                                           open_case{"refused_then_read_only", EACCES, 0, true, false, true, 0},
                                           open_case{"not_permitted_anywhere", EPERM, EACCES, false, false, true,
                                                     EACCES},
                                           open_case{"missing", ENOENT, ENOENT, false, false, false, ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- READ TOC -------------------------------------------------------------------

using test_support::toc_answer;
using test_support::toc_descriptor;

struct toc_case {
  const char* name;
  std::vector<std::uint8_t> answer;
  int first, last;
  std::vector<int> audio;  // the audio tracks among 1..99
};

// Track t starts at (t - 1) * 100, so track 99 starts at 9800 and a lead-out at 9900 gives each
// track 100 frames.
std::vector<toc_descriptor> tracks_1_to_99() {
  std::vector<toc_descriptor> d;
  for (int t = 1; t <= 99; ++t) d.push_back({0x10, static_cast<std::uint8_t>(t), (t - 1) * 100});
  return d;
}

// The 4-byte head and 99 descriptors of 8 bytes fill 796 bytes. The junk entry takes the last
// place below 804, so track 99 has no usable end and drops out of the audio list.
std::vector<std::uint8_t> past_804() {
  auto d = tracks_1_to_99();
  d.push_back({0x10, 0x00, 0});         // junk: bytes 796-803
  d.push_back({0x10, 0xAA, 99 * 100});  // the lead-out at 804: beyond the allocation
  return toc_answer(1, 99, d, 808);
}

// To count as audio a track needs a descriptor within first..last, a control without the 0x04 bit,
// and an end after its start. Length has a limit too: in "longest_track", track 1 runs 450000
// frames and counts, while track 2 runs 900001 - 450000 = 450001 and does not.
std::vector<toc_case> toc_cases() {
  std::vector<int> all_but_99;
  for (int t = 1; t <= 98; ++t) all_but_99.push_back(t);
  std::vector<int> all = all_but_99;
  all.push_back(99);
  auto full = tracks_1_to_99();
  full.push_back({0x10, 0xAA, 9900});
  return {
      {"small_disc",
       toc_answer(1, 4, {{0x14, 1, 0}, {0x10, 2, 100}, {0x10, 3, 107}, {0x10, 4, 133}, {0x10, 0xAA, 160}}),
       1,
       4,
       {2, 3, 4}},
      // Keyed by track byte, not position; 3 has no end (its successor is missing).
      {"first_2_last_200", toc_answer(2, 200, {{0x10, 3, 500}, {0x10, 2, 150}, {0x10, 0xAA, 900}}), 2, 200, {2}},
      {"ninety_nine_tracks", toc_answer(1, 99, full), 1, 99, all},
      {"length_past_804", past_804(), 1, 99, all_but_99},
      {"length_field_short", toc_answer(1, 2, {{0x10, 1, 0}, {0x10, 2, 100}, {0x10, 0xAA, 200}}, 2 + 8), 1, 2, {}},
      {"leadout_before_start", toc_answer(1, 2, {{0x10, 1, 0}, {0x10, 2, 100}, {0x10, 0xAA, 50}}), 1, 2, {1}},
      {"controls_11_12_audio_14_15_data",
       toc_answer(1, 5, {{0x11, 1, 0}, {0x12, 2, 10}, {0x14, 3, 20}, {0x15, 4, 30}, {0x10, 5, 40}, {0x10, 0xAA, 50}}),
       1,
       5,
       {1, 2, 5}},
      {"longest_track", toc_answer(1, 2, {{0x10, 1, 0}, {0x10, 2, 450000}, {0x10, 0xAA, 900001}}), 1, 2, {1}},
      {"track_outside_first_last", toc_answer(2, 2, {{0x10, 1, 0}, {0x10, 2, 100}, {0x10, 0xAA, 200}}), 2, 2, {2}},
      {"head_only", {0, 2, 1, 1}, 1, 1, {}},
  };
}

class TocParser : public ::testing::TestWithParam<toc_case> {};

TEST_P(TocParser, AudioTracks) {
  const toc_case& c = GetParam();
  const auto t = parse_toc(c.answer);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->first, c.first);
  EXPECT_EQ(t->last, c.last);
  std::vector<int> audio;
  // 0 and 100 are asked as well, so numbers just outside the track range must answer false.
  for (int n = 0; n <= 100; ++n)
    if (t->is_audio(n)) audio.push_back(n);
  EXPECT_EQ(audio, c.audio);
}

INSTANTIATE_TEST_SUITE_P(Cases, TocParser, ::testing::ValuesIn(toc_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TocParser, ShorterThanHead) {
  // One byte short of the 4-byte head, although the length field claims 10 more; the "head_only"
  // row shows that four bytes are enough.
  const std::uint8_t three[3] = {0, 10, 1};
  EXPECT_FALSE(parse_toc(three));
  EXPECT_FALSE(parse_toc({}));
}

TEST(TocParser, EndsAndDataTracks) {
  const auto t = parse_toc(toc_answer(1, 3, {{0x14, 1, 0}, {0x10, 2, 100}, {0x10, 3, 107}, {0x10, 0xAA, 160}}));
  ASSERT_TRUE(t);
  // A track ends where the next one starts, and the last one ends at the lead-out.
  EXPECT_EQ(t->end_of(2), 107);
  EXPECT_EQ(t->end_of(3), 160);
  EXPECT_TRUE(t->is_data(1));
  EXPECT_FALSE(t->is_data(2));
  EXPECT_FALSE(t->end_of(4));
}

// A hold statement takes the rest of its line as the path; a line without one is refused.
TEST(HeadlessCdDrive, HoldWithoutAPathIsRefused) {
  for (const char* line : {"hold", "hold   \t", "hold # the path is missing"}) {
    SCOPED_TRACE(line);
    std::string why;
    EXPECT_FALSE(headless_cd_drive::from_script(std::string("drive\n") + line + "\n", why));
    EXPECT_EQ(why, "2 行目: hold の後にはファイルのパスを書きます");
  }
}

}  // namespace
