/*
 * Reads tracks from a scripted fake drive and checks the sectors delivered against the SCSI
 * commands logged. A test opens a device, loads its TOC, starts a track by zero-based index and
 * reads chunks until done or error is set in the state. The fake drive has to be in place before
 * the device is opened, and tests that compare commands clear its log after the TOC is read.
 * Faults come from script lines in the disc's extra field, or from a backend whose ioctl or open
 * is wrapped to fail.
 */
#include "converter/media/cd_reader.h"

#include "tests/converter/media/media_test_util.h"
#include "tests/support/shared/cd_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using platform::scsi::headless_cd_command;
using test_support::cd_disc;
using test_support::fake_drive_scope;

// The four opcodes the read types below send. Mode selects, pauses and the TOC command are not
// counted, so the totals in the tests are reads alone; a new read opcode has to be added here.
bool is_read(const headless_cd_command& c) {
  const std::uint8_t op = c.cdb[0];
  return op == 0xBE || op == 0x28 || op == 0xD8 || op == 0xD4;
}

// Keeps the command bytes and drops the parameter lists and outcomes, for tests that compare the
// order of commands.
std::vector<bytes> cdbs(const std::vector<headless_cd_command>& log) {
  std::vector<bytes> out;
  for (const auto& c : log) out.push_back(c.cdb);
  return out;
}

// One track of 30 audio sectors from 150, opened with its TOC read.
struct opened {
  explicit opened(cd_disc disc = test_support::audio_disc(1, 30)) : fake(disc) {
    qm::cd_open_device(s, 0);
    qm::cd_load_toc(s);
  }
  // Declared before s, so the state is destroyed while the drive it was opened on still exists.
  fake_drive_scope fake;
  qm::cd_rip_state s;
};

// Reads the whole track; returns the bytes delivered.
bytes read_track(qm::cd_rip_state& s, int track) {
  // Callers give the track number as on the disc, from 1; cd_start_track takes an index from 0, so
  // track 2 becomes 1.
  qm::cd_start_track(s, track - 1);
  bytes out;
  while (s.done == 0 && s.error == 0) {
    std::size_t n = 0;
    qm::cd_read_chunk(s, n);
    // The chunk begins at block.offset, which need not be the start of the buffer. n is set to 0
    // before each call, so a read that delivers nothing adds nothing.
    out.insert(out.end(), s.block.buffer.begin() + s.block.offset, s.block.buffer.begin() + s.block.offset + n);
  }
  return out;
}

TEST(CdReader, OpenAndToc) {
  opened o(test_support::small_disc());
  EXPECT_EQ(o.s.error, qm::cd_ok);
  EXPECT_EQ(o.s.first_track, 1);
  EXPECT_EQ(o.s.last_track, 4);
  EXPECT_EQ(o.s.tracks[1].type, qm::cd_track_data);
  EXPECT_TRUE(o.s.track_is_audio(4));
  EXPECT_EQ(o.s.tracks[4].end, 160);
  ASSERT_EQ(o.fake.drive().log().size(), 1u);
  // READ TOC with an allocation length of 0x0324, or 804 bytes: a 4-byte header and 100
  // descriptors of 8 bytes, enough for 99 tracks and the lead-out.
  EXPECT_EQ(o.fake.drive().log()[0].cdb, (bytes{0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}));
  // Opening and loading the TOC leave the type at 0, not yet sought; the search happens on the
  // first read.
  EXPECT_EQ(o.s.drive.drive_type, 0);
  // 61,152 bytes are 26 sectors of 2,352, two batches of 13.
  EXPECT_EQ(o.s.block.buffer.size(), 61152u);
}

struct type_case {
  int type;
  std::vector<headless_cd_command> expected;  // setup, read, restore at close
};

// A 4-byte header announcing an 8-byte block descriptor, whose last three bytes are the block
// length: 0x000930 is 2,352. The 12 bytes in all match the length in byte 4 of the command.
const bytes select_2352 = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
// The same list with a block length of 0x000800, or 2,048, which puts the drive back to data
// sectors.
const bytes restore_2048 = {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0};
const bytes pause = {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// LBA 150 (0x96), 13 sectors.
const bytes read_cd_10 = {0xBE, 0, 0, 0, 0, 0x96, 0, 0, 13, 0x10, 0, 0};
// Differs from read_cd_10 in byte 9 alone, the flags that select which parts of a sector are
// returned.
const bytes read_cd_f0 = {0xBE, 0, 0, 0, 0, 0x96, 0, 0, 13, 0xF0, 0, 0};
const bytes read_10 = {0x28, 0, 0, 0, 0, 0x96, 0, 0, 13, 0};
// The address sits in the same bytes as in the other reads, its low byte at index 5, but the
// sector count is at index 9 and not 8.
const bytes read_d8 = {0xD8, 0, 0, 0, 0, 0x96, 0, 0, 0, 13, 0, 0};
const bytes read_d4 = {0xD4, 0, 0, 0, 0, 0x96, 0, 0, 13, 0};

headless_cd_command cmd(bytes cdb, bytes out = {}) {
  return {std::move(cdb), std::move(out), platform::scsi::outcome::done};
}

// Types 1 and 2 need no setup, so they have nothing to restore. Types 3, 4 and 8 change the block
// length and must set it back. Types 5, 6 and 7 begin with a pause and leave the length alone.
// Setup and restore share one command and differ in their parameter list, which is why the test
// compares both.
std::vector<type_case> type_cases() {
  const headless_cd_command restore = cmd({0x15, 0, 0, 0, 12, 0}, restore_2048);
  const headless_cd_command setup = cmd({0x15, 0, 0, 0, 12, 0}, select_2352);
  return {
      {1, {cmd(read_cd_10)}},
      {2, {cmd(read_cd_f0)}},
      {3, {setup, cmd(read_10), restore}},
      {4, {setup, cmd(read_10), restore}},
      {8,
       {cmd({0x15, 0x10, 0, 0, 20, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x23, 0x06, 0, 0, 0, 0, 0, 0x80}),
        cmd({0x15, 0x10, 0, 0, 20, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x01, 0x06, 0x20, 0x07, 0, 0, 0, 0}),
        cmd(read_10), restore}},
      {5, {cmd(pause), cmd(read_d8)}},
      {6, {cmd(pause), cmd(read_d4)}},
      {7, {cmd(pause), cmd({0x15, 0x10, 0, 0, 8, 0}, {0, 0, 0, 0, 0, 0, 0, 0}), cmd(read_d4)}},
  };
}

class CdReadTypes : public ::testing::TestWithParam<type_case> {};

// Each type's one-time setup, read and restore, byte for byte.
TEST_P(CdReadTypes, CommandsAndParameterLists) {
  const type_case& c = GetParam();
  // Indexed by type number, so the slot for type 0 is null.
  static constexpr qm::cd_read_handler handlers[] = {nullptr,           qm::cd_read_type1, qm::cd_read_type2,
                                                     qm::cd_read_type3, qm::cd_read_type4, qm::cd_read_type5,
                                                     qm::cd_read_type6, qm::cd_read_type7, qm::cd_read_type8};
  std::vector<headless_cd_command> log;
  bytes first, second;
  {
    opened o;
    o.fake.drive().clear_log();
    // Type and handler are set by hand to skip the search, so that the log holds this type's own
    // commands.
    o.s.drive.drive_type = c.type;
    o.s.drive.read = handlers[c.type];
    qm::cd_start_track(o.s, 1);
    std::size_t n = 0;
    qm::cd_read_chunk(o.s, n);
    // Has to hold before n is used as a distance into the buffer.
    ASSERT_EQ(n, 13 * 2352u);
    first.assign(o.s.block.buffer.begin(), o.s.block.buffer.begin() + n);
    qm::cd_read_chunk(o.s, n);  // no second setup
    second.assign(o.s.block.buffer.begin(), o.s.block.buffer.begin() + n);
    // The restore is sent on closing, so the log is copied after this call.
    qm::cd_close_device(o.s);
    log = o.fake.drive().log();
    EXPECT_EQ(o.fake.drive().block_length(), 2048u);
  }
  EXPECT_EQ(first, test_support::cd_sectors(150, 13));
  EXPECT_EQ(second, test_support::cd_sectors(163, 13));
  // The second chunk's read sits before the restore.
  std::vector<headless_cd_command> expected = c.expected;
  auto second_read = std::find_if(expected.begin(), expected.end(), is_read);
  // Copied before the insertion below, which may move the vector's elements and leave second_read
  // dangling.
  headless_cd_command again = *second_read;
  // The second batch starts at 163, which still fits in the low address byte. For type 3 the list
  // becomes setup, read at 150, read at 163, restore.
  again.cdb[5] = 150 + 13;
  expected.insert(second_read + 1, again);
  // Equal lengths are required before both lists are walked with one index.
  ASSERT_EQ(log.size(), expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].cdb, expected[i].cdb) << "command " << i;
    EXPECT_EQ(log[i].data_out, expected[i].data_out) << "command " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, CdReadTypes, ::testing::ValuesIn(type_cases()),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

struct detect_case {
  const char* name;
  std::vector<std::string> script;
  int type;
  std::vector<bytes> commands;  // every command after the TOC, the close included
};

// The lists show the order of the search: type 2, type 1, type 8, type 4, then type 5, with three
// tries before a type is given up. A probe that works delivers the first batch itself, so one more
// read finishes the 26 sectors. For type 8 the refused mode select is what is tried three times,
// and no read follows it. The d8 case ends with a restore because type 4's setup had already
// changed the block length.
std::vector<detect_case> detect_cases() {
  const bytes setup8 = {0x15, 0x10, 0, 0, 20, 0};
  const bytes setup = {0x15, 0, 0, 0, 12, 0};
  const bytes restore = setup;
  return {
      {"read_cd_f0_first_probe", {}, 2, {read_cd_f0, read_cd_f0}},
      {"readcd_10_after_three_f0",
       {"reads readcd-10"},
       1,
       {read_cd_f0, read_cd_f0, read_cd_f0, read_cd_10, read_cd_10}},
      {"type8_fails_type4_wins",
       {"reads modeselect read10"},
       4,
       {read_cd_f0, read_cd_f0, read_cd_f0, read_cd_10, read_cd_10, read_cd_10, setup8, setup8, setup8, setup, read_10,
        read_10, restore}},
      {"d8_after_a_block_length_change",
       {"reads modeselect d8"},
       5,
       {read_cd_f0, read_cd_f0, read_cd_f0, read_cd_10, read_cd_10, read_cd_10, setup8, setup8, setup8, setup, read_10,
        read_10, read_10, pause, read_d8, read_d8, restore}},
  };
}

class CdAutodetect : public ::testing::TestWithParam<detect_case> {};

TEST_P(CdAutodetect, OnTheCommandLog) {
  const detect_case& c = GetParam();
  // 26 sectors make exactly two batches, one to settle the type and one to show that it is kept.
  cd_disc disc = test_support::audio_disc(1, 26);
  disc.extra = c.script;
  opened o(disc);
  o.fake.drive().clear_log();
  const bytes data = read_track(o.s, 2);
  EXPECT_EQ(o.s.done, 1);
  EXPECT_EQ(o.s.drive.drive_type, c.type);
  EXPECT_EQ(data, test_support::cd_sectors(150, 26));
  qm::cd_close_device(o.s);
  auto log = cdbs(o.fake.drive().log());
  // Lets the lists above reuse the constants made for sector 150. The addresses are then no longer
  // compared, but the data check has already shown that the right sectors came in order.
  for (auto& cdb : log)  // the second chunk's reads at 163
    if (cdb.size() >= 6 && cdb[5] == 163) cdb[5] = 150;
  EXPECT_EQ(log, c.commands);
  EXPECT_EQ(o.fake.drive().block_length(), 2048u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CdAutodetect, ::testing::ValuesIn(detect_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each type is probed once on the failed batch, and once more on its first sector alone.
TEST(CdAutodetect, BlankDiscProbesEachTypeOnTheBatchAndItsFirstSectorThenGivesUp) {
  cd_disc disc = test_support::audio_disc(1, 30);
  disc.extra = {"blank"};
  opened o(disc);
  o.fake.drive().clear_log();
  const bytes data = read_track(o.s, 2);
  EXPECT_EQ(o.s.drive.drive_type, 0);
  EXPECT_EQ(o.s.done, -1);
  EXPECT_TRUE(data.empty());
  const auto& log = o.fake.drive().log();
  // The first 21 reads go to the batch and the other 21 to its first sector alone. With three
  // tries for a type, 21 reads are seven types.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), is_read), 21 + 21);
  // The setups worked, so closing sets 2,048 back.
  qm::cd_close_device(o.s);
  EXPECT_EQ(o.fake.drive().log().back().data_out, restore_2048);
}

TEST(CdReadChunk, ASectorFailingThreeTimesIsReadWhole) {
  cd_disc disc = test_support::audio_disc(1, 40);
  // Sector 170 lies in the batch from 163 to 175. Three failures stay below the five tries a batch
  // gets, so the batch itself succeeds in the end.
  disc.extra = {"fail 170 3"};
  opened o(disc);
  EXPECT_EQ(read_track(o.s, 2), test_support::cd_sectors(150, 40));
  EXPECT_EQ(o.s.done, 1);
}

// A held drive answers no read while its file exists (a path with a blank in
// it), and the whole track once the file is gone.
TEST(CdReadChunk, AHeldDriveAnswersOnceItsFileIsGone) {
  // The file has to exist before the first read, since the drive is held for as long as it does.
  const std::filesystem::path held = media_test::scratch_dir() / "held drive";
  media_test::write_file(held, "");
  cd_disc disc = test_support::audio_disc(1, 40);
  disc.extra = {"hold " + held.string()};
  opened o(disc);
  // The read blocks while the drive is held, so it runs on its own thread. o belongs to that
  // thread until reading.get() returns, and the checks on it wait until then.
  auto reading = std::async(std::launch::async, [&] { return read_track(o.s, 2); });
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the track was read while the drive was held";
  std::filesystem::remove(held);
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "no read answered within a minute of the file's removal";
  EXPECT_TRUE(reading.get() == test_support::cd_sectors(150, 40));
  EXPECT_EQ(o.s.done, 1);
}

// Track 2 holds sectors 150 to 189: batches of 13 from 150, 163 and 176, then 189 alone.
struct bad_sector_case {
  const char* name;
  std::vector<std::string> script;
  int kept;                  // sectors delivered from 150 on
  int done;                  // 1 for the whole track, -1 after a read error
  std::int32_t current_lba;  // the first sector not read
  long reads;                // read commands sent for the track
};

class CdReadChunkBadSector : public ::testing::TestWithParam<bad_sector_case> {};

TEST_P(CdReadChunkBadSector, KeepsEverySectorBeforeIt) {
  const bad_sector_case& c = GetParam();
  cd_disc disc = test_support::audio_disc(1, 40);
  disc.extra = c.script;
  opened o(disc);
  o.fake.drive().clear_log();
  ::testing::internal::CaptureStderr();
  const bytes data = read_track(o.s, 2);
  ::testing::internal::GetCapturedStderr();
  // Compared inside EXPECT_TRUE so that a failure prints the number of sectors and not the whole
  // buffers.
  EXPECT_TRUE(data == test_support::cd_sectors(150, c.kept)) << data.size() / 2352 << " sectors";
  EXPECT_EQ(o.s.done, c.done);
  EXPECT_EQ(o.s.current_lba, c.current_lba);
  const auto& log = o.fake.drive().log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), is_read), c.reads);
}

// The sums follow the reads in order. five_failures: the batch at 150, five failed tries at 163,
// 13 single sectors, the batch at 176 and sector 189, 21 in all. ten_failures: after the five
// batch tries, sectors 163 to 169 are read singly and 170 uses up the other five failures.
// first_batch_while_detecting: 21 failed probes, sector 150 alone, sectors 151 to 154, then five
// tries at 155.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdReadChunkBadSector,
    ::testing::Values(
        // The batch failed five times, its sectors read one by one: nothing lost.
        bad_sector_case{"five_failures_then_read_one_by_one", {"fail 170 5"}, 40, 1, 190, 1 + 5 + 13 + 1 + 1},
        bad_sector_case{"ten_failures_keep_the_sectors_before", {"fail 170 10"}, 20, -1, 170, 1 + 5 + 7 + 5},
        bad_sector_case{"middle_of_a_batch", {"fail 170 always"}, 20, -1, 170, 1 + 5 + 7 + 5},
        bad_sector_case{"first_of_a_batch", {"fail 163 always"}, 13, -1, 163, 1 + 5 + 5},
        bad_sector_case{"last_of_a_batch", {"fail 175 always"}, 25, -1, 175, 1 + 5 + 12 + 5},
        // A batch of one is not read again.
        bad_sector_case{"last_of_the_track", {"fail 189 always"}, 39, -1, 189, 1 + 1 + 1 + 5},
        // The first batch fails while the drive type is sought: the search runs
        // once more on its first sector alone, then goes on with the type found.
        bad_sector_case{"first_batch_while_detecting", {"fail 155 always"}, 5, -1, 155, 21 + 1 + 4 + 5},
        bad_sector_case{"first_of_the_track", {"fail 150 always"}, 0, -1, 150, 21 + 21},
        // Reads that time out are not repeated one sector at a time.
        bad_sector_case{"hanging_drive", {"hang"}, 0, -1, 150, 21}),
    [](const auto& info) { return std::string(info.param.name); });

// READ CD commands of `sectors` sectors covering `lba` time out; the rest go to the fake drive.
struct timing_out_reads {
  timing_out_reads(cd_disc disc, std::int32_t lba, int sectors) : fake(disc) {
    platform::scsi::backend b = fake.drive().as_backend();
    // Keeps a copy of the drive's own ioctl to forward to. It also captures this for the counter,
    // so the object must stay where it was built.
    b.ioctl = [this, ioctl = b.ioctl, lba, sectors](int fd, unsigned long request, void* arg) {
      auto* h = static_cast<sg_io_hdr_t*>(arg);
      const std::int32_t from = h->cmdp[3] << 16 | h->cmdp[4] << 8 | h->cmdp[5];
      // The exact length is part of the test, so a case can let the batch of 13 time out or the
      // single sector, but not both.
      if (h->cmdp[0] == 0xBE && h->cmdp[8] == sectors && from <= lba && lba < from + sectors) {
        ++timeouts;
        h->host_status = 0x03;  // timed out
        h->info = SG_INFO_CHECK;
        // The ioctl call itself succeeds; the timeout is reported in the header fields set above.
        return 0;
      }
      return ioctl(fd, request, arg);
    };
    scope.emplace(std::move(b));
  }
  fake_drive_scope fake;
  // Declared after fake, so this scope ends before the drive it forwards to is destroyed.
  std::optional<platform::scsi::backend_scope> scope;
  int timeouts = 0;
};

TEST(CdReadChunk, ATimeoutEndsTheReadingOneByOne) {
  struct timeout_case {
    const char* name;
    std::vector<std::string> script;
    int timing_out_sectors;  // the command length that times out at sector 170
    int kept;
    std::int32_t current_lba;
    int timeouts;
  };
  const timeout_case cases[] = {
      // The batch from 163 times out five times: its sectors are not tried alone.
      {"batch", {}, 13, 13, 163, 5},
      // The batch fails, and sector 170 alone times out: one wait, not five.
      {"sector", {"fail 170 always"}, 1, 20, 170, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cd_disc disc = test_support::audio_disc(1, 40);
    disc.extra = c.script;
    // The disc allows READ CD, so the search settles on it at once and the 0xBE test in the
    // wrapper matches the reads.
    timing_out_reads drive(disc, 170, c.timing_out_sectors);
    qm::cd_rip_state s;
    qm::cd_open_device(s, 0);
    qm::cd_load_toc(s);
    ::testing::internal::CaptureStderr();
    const bytes data = read_track(s, 2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(data == test_support::cd_sectors(150, c.kept)) << data.size() / 2352 << " sectors";
    EXPECT_EQ(s.done, -1);
    EXPECT_EQ(s.current_lba, c.current_lba);
    EXPECT_EQ(drive.timeouts, c.timeouts);
    // The state's own count must agree with the number of timeouts the wrapper handed out.
    EXPECT_EQ(s.drive.timeouts, c.timeouts);
    qm::cd_close_device(s);
  }
}

TEST(AspiExecute, HangTimesOut) {
  cd_disc disc = test_support::audio_disc(1, 30);
  disc.extra = {"hang"};
  opened o(disc);
  bytes buffer(2352);
  qm::srb r;
  r.flags = qm::srb_dir_in;
  r.cdb_length = 12;
  // READ CD for one sector at 150; data_length matches one raw sector of 2,352 bytes.
  r.cdb = {0xBE, 0, 0, 0, 0, 0x96, 0, 0, 1, 0xF0};
  r.data = buffer.data();
  r.data_length = 2352;
  // The request fails with 0 and an error status, and the track read after it gives up with no
  // data.
  EXPECT_EQ(qm::aspi_execute(o.s.drive.handle, r), 0);
  EXPECT_EQ(r.status, qm::srb_error);
  EXPECT_EQ(read_track(o.s, 2), bytes{});
  EXPECT_EQ(o.s.done, -1);
}

struct open_case {
  const char* name;
  std::string script;
  int device;
  int error;
};

class CdOpen : public ::testing::TestWithParam<open_case> {};

TEST_P(CdOpen, ErrorCodesAndNothingSent) {
  const open_case& c = GetParam();
  fake_drive_scope fake(c.script);
  qm::cd_rip_state s;
  qm::cd_open_device(s, c.device);
  qm::cd_load_toc(s);
  EXPECT_EQ(s.error, c.error);
  // After a failed open, cd_load_toc must keep the error and send nothing. Closing such a state
  // has to work too.
  EXPECT_TRUE(fake.drive().log().empty());
  qm::cd_close_device(s);
}

// Index 26 is far beyond the two drives in its script, and -1 is below the first. Both give the
// same error as a machine without a CD drive.
INSTANTIATE_TEST_SUITE_P(Cases, CdOpen,
                         ::testing::Values(open_case{"no_sr_device", "leadout 10\n", 0, qm::cd_no_audio},
                                           open_case{"no_cd_rom", "drive 0\n", 0, qm::cd_no_cd_device},
                                           open_case{"device_26", "drive\ndrive\n", 26, qm::cd_no_cd_device},
                                           open_case{"negative", "drive\n", -1, qm::cd_no_cd_device}),
                         [](const auto& info) { return std::string(info.param.name); });

struct toc_case {
  const char* name;
  std::string toc;
  int error;
};

class CdHostileToc : public ::testing::TestWithParam<toc_case> {};

TEST_P(CdHostileToc, ReadsNoFurtherThanTheAnswer) {
  const toc_case& c = GetParam();
  // The case's line is the raw TOC answer in hex, so its lengths and track numbers can contradict
  // each other.
  fake_drive_scope fake("drive\nleadout 1000\n" + c.toc + "\n");
  qm::cd_rip_state s;
  qm::cd_open_device(s, 0);
  qm::cd_load_toc(s);
  EXPECT_EQ(s.error, c.error);
  qm::cd_start_track(s, 200);  // a track index no disc has
  // An index beyond the track table must yield an empty track and no read outside the table.
  EXPECT_EQ(s.sectors_left, 0);
  qm::cd_close_device(s);
}

// head_only_huge_length claims 0xffff bytes but supplies four, so the parser has to go by what
// arrived. The track numbers 0xff and 0 name no usable track, which leaves no audio. A start of
// 0xffffff00 still loads without an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdHostileToc,
    ::testing::Values(toc_case{"fails", "toc fail", qm::cd_no_toc}, toc_case{"empty", "toc", qm::cd_no_audio},
                      toc_case{"head_only_huge_length", "toc ffff 01 63", qm::cd_no_audio},
                      toc_case{"track_ff_and_zero", "toc 0014 00ff 0010ff00 00000000 00100000 00000010",
                               qm::cd_no_audio},
                      toc_case{"start_past_lba_range", "toc 0014 0101 00100100 ffffff00 0010aa00 00000010", qm::cd_ok},
                      toc_case{"audio", "toc 0014 0101 00100100 00000000 0010aa00 00000010", qm::cd_ok}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The fake drive behind an open that refuses read-write access for want of permission.
struct refusing_read_write {
  // rdonly_errno is the error for a read-only open; 0 lets that open through, so one type covers
  // both permission tests.
  explicit refusing_read_write(int rdonly_errno) : fake(test_support::audio_disc(1, 30)) {
    platform::scsi::backend b = fake.drive().as_backend();
    auto open = b.open;
    b.open = [open, rdonly_errno](const std::string& path, int flags) {
      // The access mode has to be masked out before comparing: O_RDONLY is 0 and cannot be tested
      // as a bit.
      if ((flags & O_ACCMODE) == O_RDWR || rdonly_errno != 0) {
        errno = (flags & O_ACCMODE) == O_RDWR ? EACCES : rdonly_errno;
        return -1;
      }
      return open(path, flags);
    };
    scope.emplace(std::move(b));
  }
  fake_drive_scope fake;
  std::optional<platform::scsi::backend_scope> scope;
};

TEST(CdOpenPermission, ReadOnlyWithTheGroupHint) {
  refusing_read_write refusing(0);
  qm::cd_rip_state s;
  ::testing::internal::CaptureStderr();
  qm::cd_open_device(s, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The refused read-write open falls back to read-only and is no error. The handle is marked as
  // not writable, and the hint about the group goes to stderr.
  EXPECT_EQ(s.error, qm::cd_ok);
  EXPECT_FALSE(s.drive.handle.writable());
  EXPECT_NE(err.find("グループ cdrom"), std::string::npos) << err;
  qm::cd_load_toc(s);
  // The whole track can still be read through the read-only handle.
  EXPECT_EQ(read_track(s, 2), test_support::cd_sectors(150, 30));
  qm::cd_close_device(s);
}

TEST(CdOpenPermission, RefusedBothWaysIsNoDevice) {
  refusing_read_write refusing(EACCES);
  qm::cd_rip_state s;
  ::testing::internal::CaptureStderr();
  qm::cd_open_device(s, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.error, qm::cd_no_cd_device);
  EXPECT_NE(err.find("グループ cdrom"), std::string::npos) << err;
  qm::cd_load_toc(s);
  // With no device open, loading the TOC must not reach the drive.
  EXPECT_TRUE(refusing.fake.drive().log().empty());
}

}  // namespace
