// The machine's CD devices: the listing from sysfs, and each request as an SG_IO header and back.
#include "platform/sg_io/sg_io.h"

#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform::scsi;

namespace {

// /dev/srN and its sysfs entry: class/block/srN/device -> devices/H:C:T:L holding "type".
void add_node(const fs::path& root, int n, int type, const std::string& hctl) {
  const std::string name = "sr" + std::to_string(n);
  fs::create_directories(root / "dev");
  // An ordinary file stands in for the device node, since making a real one needs privileges.
  std::ofstream(root / "dev" / name).put('\0');
  const fs::path dev = root / "sys" / "devices" / hctl;
  // Must come before the write of "type", because ofstream does not create folders.
  fs::create_directories(dev);
  std::ofstream(dev / "type") << type << '\n';
  fs::create_directories(root / "sys" / "class" / "block" / name);
  // Following this link leads to the folder named H:C:T:L, the only place where the host and
  // target numbers are given.
  fs::create_directory_symlink(dev, root / "sys" / "class" / "block" / name / "device");
}

TEST(ScsiListing, NumberOrderCdRomsOnlyAtMostEight) {
  test_support::scratch_folder tmp;
  const fs::path r = tmp.path();
  // Type 5 is the SCSI code for CD-ROM drives. These are nine, one more than cd_rom_devices
  // returns.
  for (int n : {0, 2, 3, 4, 5, 6, 7, 10, 11}) add_node(r, n, 5, std::to_string(n) + ":0:1:0");
  add_node(r, 1, 0, "1:0:0:0");  // a disk
  // Neither name is "sr" plus a number, so both must stay out of the listing.
  std::ofstream(r / "dev" / "sda").put('\0');
  std::ofstream(r / "dev" / "srx").put('\0');

  const auto all = list_sr_devices({r / "dev", r / "sys"});
  std::vector<int> numbers;
  for (const auto& d : all) numbers.push_back(d.number);
  // 10 and 11 follow 7 because the order is numeric; sorted as text, sr10 would come before sr2.
  // The disk sr1 is still listed here, as the type is filtered only by cd_rom_devices.
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11}));

  const auto cds = cd_rom_devices(all);
  std::vector<std::string> paths;
  for (const auto& d : cds) paths.push_back(fs::path(d.path).filename().string());
  // sr1 is gone because of its type, and sr11 because it would be the ninth.
  EXPECT_EQ(paths, (std::vector<std::string>{"sr0", "sr2", "sr3", "sr4", "sr5", "sr6", "sr7", "sr10"}));
  // Host 10 and target 1 are the first and third numbers of "10:0:1:0".
  EXPECT_EQ(cds.back().host, 10);
  EXPECT_EQ(cds.back().target, 1);
  EXPECT_EQ(cds.back().path, (r / "dev" / "sr10").string());
}

TEST(ScsiListing, NoDevicesFolder) {
  test_support::scratch_folder tmp;
  // A missing device folder gives an empty list rather than an exception.
  EXPECT_TRUE(list_sr_devices({tmp.path() / "nothing", tmp.path()}).empty());
}

TEST(ScsiExecute, HeaderFieldsPerRequest) {
  sg_io_hdr_t seen{};
  unsigned long seen_request = 0;
  int seen_fd = -1;
  backend b;
  b.ioctl = [&](int fd, unsigned long request, void* arg) {
    seen_fd = fd;
    seen_request = request;
    // The header is copied during the call, as its storage need not outlast execute. The pointers
    // in the copy can then be compared with the caller's buffers.
    seen = *static_cast<sg_io_hdr_t*>(arg);
    return 0;
  };
  std::uint8_t data[804];
  // Bytes 7 and 8 hold the allocation length, 0x0324 = 804, the size of data: a 4-byte head and
  // 100 descriptors of 8 bytes, enough for 99 tracks and the lead-out.
  const std::uint8_t toc[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
  result r = execute(b, 7, {toc, direction::from_device, data});
  EXPECT_EQ(r.status, outcome::done);
  EXPECT_EQ(seen_fd, 7);
  EXPECT_EQ(seen_request, static_cast<unsigned long>(SG_IO));
  EXPECT_EQ(seen.interface_id, 'S');
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(seen.cmd_len, 10);
  // Compares addresses: the header must point at the caller's command itself, not at a copy.
  EXPECT_EQ(seen.cmdp, toc);
  EXPECT_EQ(seen.dxfer_len, 804u);
  EXPECT_EQ(seen.dxferp, data);
  EXPECT_EQ(seen.mx_sb_len, 14);
  EXPECT_NE(seen.sbp, nullptr);
  // SG_IO counts in milliseconds, so this is ten seconds.
  EXPECT_EQ(seen.timeout, 10000u);

  std::uint8_t list[12] = {};
  // Byte 4 is the parameter list length, 12, matching the size of list.
  const std::uint8_t select[6] = {0x15, 0, 0, 0, 12, 0};
  execute(b, 7, {select, direction::to_device, list});
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(seen.cmd_len, 6);
  EXPECT_EQ(seen.dxfer_len, 12u);

  const std::uint8_t pause[10] = {0x4B};
  // A request without data must give a null pointer as well as a zero length.
  execute(b, 7, {pause, direction::none, {}});
  EXPECT_EQ(seen.dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(seen.dxfer_len, 0u);
  EXPECT_EQ(seen.dxferp, nullptr);
}

struct answer_case {
  const char* name;
  int ioctl_errno;  // the ioctl fails with it
  // All three are filled in while the ioctl itself returns 0, so a successful call alone does not
  // mean the command worked.
  std::uint8_t status, host, driver;
  bool sense;
  outcome expected;
};

class ScsiExecuteOutcome : public ::testing::TestWithParam<answer_case> {};

TEST_P(ScsiExecuteOutcome, Mapped) {
  const answer_case& c = GetParam();
  backend b;
  b.ioctl = [&](int, unsigned long, void* arg) {
    // A failing ioctl leaves the header untouched, so execute has only errno to go by.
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
      // Fixed-format sense data: the low bits of byte 2 hold the sense key, and bytes 12 and 13
      // the additional code and its qualifier. Fourteen bytes, the size execute offers, just reach
      // the qualifier.
      const std::uint8_t s[14] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
      std::memcpy(h->sbp, s, 14);
      h->sb_len_wr = 14;
    }
    return 0;
  };
  std::uint8_t data[2352];
  // Byte 8 asks for one sector, whose 2352 raw bytes fill data.
  const std::uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF0, 0, 0};
  const result r = execute(b, 3, {cdb, direction::from_device, data});
  EXPECT_EQ(r.status, c.expected);
  // Must be 0 whenever the ioctl succeeded, even for a timeout or a check condition.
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

// Host status 0x03 or driver status 0x06 is enough for a timeout while the SCSI status is 0.
// Driver status 0x08 beside status 0x02 only accompanies sense data and stays an error.
INSTANTIATE_TEST_SUITE_P(Cases, ScsiExecuteOutcome,
                         ::testing::Values(answer_case{"good", 0, 0, 0, 0, false, outcome::done},
                                           answer_case{"check_condition", 0, 0x02, 0, 0x08, true, outcome::error},
                                           answer_case{"did_time_out", 0, 0, 0x03, 0, false, outcome::timed_out},
                                           answer_case{"driver_timeout", 0, 0, 0, 0x06, false, outcome::timed_out},
                                           answer_case{"eperm", EPERM, 0, 0, 0, false, outcome::error},
                                           answer_case{"enomedium", ENOMEDIUM, 0, 0, 0, false, outcome::error}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
