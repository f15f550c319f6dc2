#include "platform/scsi.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/cd_fixtures.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;
using namespace platform::scsi;

namespace {

// /dev/srN and its sysfs entry: class/block/srN/device -> devices/H:C:T:L holding "type".
void add_node(const fs::path& root, int n, int type, const std::string& hctl) {
  const std::string name = "sr" + std::to_string(n);
  fs::create_directories(root / "dev");
  std::ofstream(root / "dev" / name).put('\0');
  const fs::path dev = root / "sys" / "devices" / hctl;
  fs::create_directories(dev);
  std::ofstream(dev / "type") << type << '\n';
  fs::create_directories(root / "sys" / "class" / "block" / name);
  fs::create_directory_symlink(dev, root / "sys" / "class" / "block" / name / "device");
}

TEST(ScsiListing, NumberOrderCdRomsOnlyAtMostEight) {
  test_support::scratch_folder tmp;
  const fs::path r = tmp.path();
  for (int n : {0, 2, 3, 4, 5, 6, 7, 10, 11}) add_node(r, n, 5, std::to_string(n) + ":0:1:0");
  add_node(r, 1, 0, "1:0:0:0");  // a disk
  std::ofstream(r / "dev" / "sda").put('\0');
  std::ofstream(r / "dev" / "srx").put('\0');

  const auto all = list_sr_devices({r / "dev", r / "sys"});
  std::vector<int> numbers;
  for (const auto& d : all) numbers.push_back(d.number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11}));

  const auto cds = cd_rom_devices(all);
  std::vector<std::string> paths;
  for (const auto& d : cds) paths.push_back(fs::path(d.path).filename().string());
  EXPECT_EQ(paths, (std::vector<std::string>{"sr0", "sr2", "sr3", "sr4", "sr5", "sr6", "sr7", "sr10"}));
  EXPECT_EQ(cds.back().host, 10);
  EXPECT_EQ(cds.back().target, 1);
  EXPECT_EQ(cds.back().path, (r / "dev" / "sr10").string());
}

TEST(ScsiListing, NoDevicesFolder) {
  test_support::scratch_folder tmp;
  EXPECT_TRUE(list_sr_devices({tmp.path() / "nothing", tmp.path()}).empty());
}

struct open_case {
  const char* name;
  int rdwr_errno;  // 0: the read-write open succeeds
  int rdonly_errno;
  bool opened, writable, hint;
  int error;
};

class ScsiOpen : public ::testing::TestWithParam<open_case> {};

TEST_P(ScsiOpen, ReadWriteThenReadOnly) {
  const open_case& c = GetParam();
  std::vector<int> flags_seen;
  int closed = -1;
  backend b;
  b.open = [&](const std::string& path, int flags) {
    EXPECT_EQ(path, "/dev/sr0");
    flags_seen.push_back(flags);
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
    device d = open_device(b, "/dev/sr0", report);
    EXPECT_EQ(d.is_open(), c.opened);
    EXPECT_EQ(d.writable(), c.writable);
  }
  EXPECT_EQ(report.permission_hint, c.hint);
  EXPECT_EQ(report.error_number, c.error);
  EXPECT_EQ(closed, c.opened ? 42 : -1);
  ASSERT_FALSE(flags_seen.empty());
  EXPECT_EQ(flags_seen[0], O_RDWR | O_NONBLOCK);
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

TEST(ScsiExecute, HeaderFieldsPerRequest) {
  sg_io_hdr_t seen{};
  unsigned long seen_request = 0;
  int seen_fd = -1;
  backend b;
  b.ioctl = [&](int fd, unsigned long request, void* arg) {
    seen_fd = fd;
    seen_request = request;
    seen = *static_cast<sg_io_hdr_t*>(arg);
    return 0;
  };
  std::uint8_t data[804];
  const std::uint8_t toc[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
  result r = execute(b, 7, {toc, direction::from_device, data});
  EXPECT_EQ(r.status, outcome::done);
  EXPECT_EQ(seen_fd, 7);
  EXPECT_EQ(seen_request, static_cast<unsigned long>(SG_IO));
  EXPECT_EQ(seen.interface_id, 'S');
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(seen.cmd_len, 10);
  EXPECT_EQ(seen.cmdp, toc);
  EXPECT_EQ(seen.dxfer_len, 804u);
  EXPECT_EQ(seen.dxferp, data);
  EXPECT_EQ(seen.mx_sb_len, 14);
  EXPECT_NE(seen.sbp, nullptr);
  EXPECT_EQ(seen.timeout, 10000u);

  std::uint8_t list[12] = {};
  const std::uint8_t select[6] = {0x15, 0, 0, 0, 12, 0};
  execute(b, 7, {select, direction::to_device, list});
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(seen.cmd_len, 6);
  EXPECT_EQ(seen.dxfer_len, 12u);

  const std::uint8_t pause[10] = {0x4B};
  execute(b, 7, {pause, direction::none, {}});
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(seen.dxfer_len, 0u);
  EXPECT_EQ(seen.dxferp, nullptr);
}

struct answer_case {
  const char* name;
  int ioctl_errno;  // the ioctl fails with it
  std::uint8_t status, host, driver;
  bool sense;
  outcome expected;
};

class ScsiExecuteOutcome : public ::testing::TestWithParam<answer_case> {};

TEST_P(ScsiExecuteOutcome, Mapped) {
  const answer_case& c = GetParam();
  backend b;
  b.ioctl = [&](int, unsigned long, void* arg) {
    if (c.ioctl_errno) {
      errno = c.ioctl_errno;
      return -1;
    }
    auto* h = static_cast<sg_io_hdr_t*>(arg);
    h->status = c.status;
    h->host_status = c.host;
    h->driver_status = c.driver;
    h->info = (c.status || c.host || c.driver) ? SG_INFO_CHECK : SG_INFO_OK;
    if (c.sense) {
      const std::uint8_t s[14] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
      std::memcpy(h->sbp, s, 14);
      h->sb_len_wr = 14;
    }
    return 0;
  };
  std::uint8_t data[2352];
  const std::uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF0, 0, 0};
  const result r = execute(b, 3, {cdb, direction::from_device, data});
  EXPECT_EQ(r.status, c.expected);
  EXPECT_EQ(r.error_number, c.ioctl_errno);
  if (c.sense) {
    EXPECT_EQ(r.sense_length, 14u);
    EXPECT_EQ(r.sense[2], 0x05);
    EXPECT_EQ(r.sense[12], 0x24);
    EXPECT_NE(describe(r).find("センスキー 5、追加センスコード 24/00"), std::string::npos) << describe(r);
  }
  if (c.ioctl_errno) {
    EXPECT_NE(describe(r).find("エラー番号 " + std::to_string(c.ioctl_errno)), std::string::npos) << describe(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScsiExecuteOutcome,
                         ::testing::Values(answer_case{"good", 0, 0, 0, 0, false, outcome::done},
                                           answer_case{"check_condition", 0, 0x02, 0, 0x08, true, outcome::error},
                                           answer_case{"did_time_out", 0, 0, 0x03, 0, false, outcome::timed_out},
                                           answer_case{"driver_timeout", 0, 0, 0, 0x06, false, outcome::timed_out},
                                           answer_case{"eperm", EPERM, 0, 0, 0, false, outcome::error},
                                           answer_case{"enomedium", ENOMEDIUM, 0, 0, 0, false, outcome::error}),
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

std::vector<toc_descriptor> tracks_1_to_99() {
  std::vector<toc_descriptor> d;
  for (int t = 1; t <= 99; ++t) d.push_back({0x10, static_cast<std::uint8_t>(t), (t - 1) * 100});
  return d;
}

std::vector<std::uint8_t> past_804() {
  auto d = tracks_1_to_99();
  d.push_back({0x10, 0x00, 0});         // junk: bytes 796-803
  d.push_back({0x10, 0xAA, 99 * 100});  // the lead-out at 804: beyond the allocation
  return toc_answer(1, 99, d, 808);
}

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
  for (int n = 0; n <= 100; ++n)
    if (t->is_audio(n)) audio.push_back(n);
  EXPECT_EQ(audio, c.audio);
}

INSTANTIATE_TEST_SUITE_P(Cases, TocParser, ::testing::ValuesIn(toc_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TocParser, ShorterThanHead) {
  const std::uint8_t three[3] = {0, 10, 1};
  EXPECT_FALSE(parse_toc(three));
  EXPECT_FALSE(parse_toc({}));
}

TEST(TocParser, EndsAndDataTracks) {
  const auto t = parse_toc(toc_answer(1, 3, {{0x14, 1, 0}, {0x10, 2, 100}, {0x10, 3, 107}, {0x10, 0xAA, 160}}));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->end_of(2), 107);
  EXPECT_EQ(t->end_of(3), 160);
  EXPECT_TRUE(t->is_data(1));
  EXPECT_FALSE(t->is_data(2));
  EXPECT_FALSE(t->end_of(4));
}

}  // namespace
