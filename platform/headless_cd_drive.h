// A scripted CD drive in place of the device list and SG_IO, for the tests and
// for users without a drive ($QUILLMARCH_FAKE_CD names its script). Nothing
// real is opened. The script, one statement a line, "#" comments, numbers
// decimal or 0x-hex:
//   drive [TYPE]            the next device: /dev/sr0, /dev/sr1, ... (type 5 by default)
//   track N CONTROL START   a track of the disc and its TOC entry
//   leadout LBA             the lead-out; reads at or past it fail
//   toc fail | toc HEX...   READ TOC fails, or answers these bytes (at most 804)
//   reads FAMILY...         only these commands are answered: readcd-f0, readcd-10,
//                           modeselect, modeselect-pages, read10, d8, d4, d4-ms7
//   fail LBA K|always       reads covering LBA fail K times, or always
//   blank                   reads succeed and write nothing
//   hang                    every read times out at once
//   hold FILE               every read waits while FILE exists (the rest of the line)
// Audio frame k of sector s: left = (588 s + k) mod 65536, right = left XOR
// 0xFFFF, 16-bit little-endian. The block length is 2,048 until a MODE SELECT
// sets 2,352. CDBs that differ from the forms the ripper sends are refused.
#pragma once

#include "platform/scsi.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::scsi {

inline constexpr std::size_t cd_frame_bytes = 2352;

// The bytes of audio sector `lba` as the scripted drive gives them.
void headless_cd_sector(std::int32_t lba, std::span<std::uint8_t> out);

struct headless_cd_command {
  std::vector<std::uint8_t> cdb;
  std::vector<std::uint8_t> data_out;  // what a MODE SELECT sent
  outcome result = outcome::error;
};

class headless_cd_drive {
 public:
  // Nullptr, with `why` saying which line is wrong, when the script does not read.
  static std::unique_ptr<headless_cd_drive> from_script(std::string_view text, std::string& why);
  static std::unique_ptr<headless_cd_drive> from_file(const std::filesystem::path& file, std::string& why);

  // A backend answering through this drive; the drive must outlive it.
  backend as_backend();

  int ioctl(int fd, unsigned long request, void* arg);

  // Every command answered or refused, in order.
  const std::vector<headless_cd_command>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  // The block length the drive is set to now.
  std::uint32_t block_length() const { return block_length_; }

 private:
  struct failing {
    std::int32_t lba;
    long times;  // < 0: always
  };
  struct drive {
    int type;
  };
  enum family : unsigned {
    readcd_f0 = 1,
    readcd_10 = 2,
    modeselect = 4,
    modeselect_pages = 8,
    read10 = 16,
    d8 = 32,
    d4 = 64,
    d4_ms7 = 128,
    all = 255,
  };

  struct answer;
  answer run(std::span<const std::uint8_t> cdb, int direction, std::span<std::uint8_t> data);
  answer read_sectors(std::int32_t lba, int count, bool needs_2352, std::span<std::uint8_t> data);
  answer mode_select(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, unsigned fam);
  std::vector<std::uint8_t> toc_answer() const;

  std::vector<drive> drives_;
  struct track {
    int number;
    std::uint8_t control;
    std::int32_t start;
  };
  std::vector<track> tracks_;
  std::int32_t leadout_ = 0;
  bool toc_fails_ = false;
  bool toc_given_ = false;
  std::vector<std::uint8_t> toc_bytes_;
  unsigned families_ = all;
  std::vector<failing> fails_;
  bool blank_ = false;
  bool hang_ = false;
  std::filesystem::path hold_;

  std::uint32_t block_length_ = 2048;
  bool type7_selected_ = false;
  std::vector<headless_cd_command> log_;
};

}  // namespace platform::scsi
