/*
 * Picks the callbacks through which CD devices are reached, and builds, sends and decodes SCSI
 * requests over them. A live backend_scope wins over a process-wide choice made once. open_device
 * ties a descriptor to the backend that opened it, and device passes that pair with each request
 * to scsi::execute. read_toc joins the steps: command bytes, execute, then parse_toc, whose table
 * tells which tracks are audio and where they end.
 */
#include "platform/scsi.h"

#include "common/byte_order.h"
#include "common/shown_text.h"
#include "platform/headless_cd_drive.h"
#include "platform/sg_io/sg_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace platform::scsi {

namespace {

backend* g_scope_backend = nullptr;

}  // namespace

std::vector<device_info> cd_rom_devices(const std::vector<device_info>& all) {
  std::vector<device_info> out;
  for (const auto& d : all)
    if (d.type == peripheral_cd_rom && out.size() < max_cd_devices) out.push_back(d);
  return out;
}

backend& current_backend() {
  if (g_scope_backend) return *g_scope_backend;
  // Chosen on the first call made outside a scope and kept until exit, so changing the variable
  // later has no effect.
  static backend chosen = [] {
    const char* script = std::getenv("QUILLMARCH_FAKE_CD");
    if (!script || !*script) return system_backend();
    std::string why;
    // Static so that the drive outlives this lambda; it is finished before `chosen`, hence
    // destroyed after it.
    static std::unique_ptr<headless_cd_drive> fake = headless_cd_drive::from_file(script, why);
    if (!fake) {
      // The variable's path and the script's words come from outside.
      std::cerr << "quillmarch-tern: QUILLMARCH_FAKE_CD: " << common::shown_text(why) << '\n';
      // Each call still has a target, and errno is set on failure because open_device reads it
      // right after a -1.
      backend none;
      none.list = [] { return std::vector<device_info>{}; };
      none.open = [](const std::string&, int) {
        errno = ENOENT;
        return -1;
      };
      none.close = [](int) {};
      none.ioctl = [](int, unsigned long, void*) {
        errno = ENOTTY;
        return -1;
      };
      return none;
    }
    return fake->as_backend();
  }();
  return chosen;
}

// The pointer leads into this object, and the destructor restores the one before it, so nested
// scopes must end in reverse order of their creation.
backend_scope::backend_scope(backend b) : own_(std::move(b)), previous_(g_scope_backend) { g_scope_backend = &own_; }
backend_scope::~backend_scope() { g_scope_backend = previous_; }

std::string describe(const result& r) {
  if (r.status == outcome::done) return "完了しました";
  if (r.status == outcome::timed_out) return "時間内に応答がありません";
  // A refused ioctl brought no answer from the drive, so errno is worded and the status and sense
  // bytes are left out.
  if (r.error_number != 0) {
    const bool refused = r.error_number == EPERM || r.error_number == EACCES;
    return std::string(refused ? "この命令を送る権限がありません" : "装置が命令を受け付けません") + "（エラー番号 " +
           std::to_string(r.error_number) + "）";
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "エラーです（ステータス %02x、ホスト %02x、ドライバー %02x", r.scsi_status,
                r.host_status, r.driver_status);
  std::string s = buf;
  if (r.sense_length > 0) {
    s += "、センスデータ";
    for (std::size_t i = 0; i < r.sense_length; ++i) {
      std::snprintf(buf, sizeof buf, " %02x", r.sense[i]);
      s += buf;
    }
    // The additional codes sit in bytes 12 and 13, so 14 bytes are needed. With byte 2 = 0x05,
    // byte 12 = 0x24 and byte 13 = 0x00 this prints key 5 and 24/00.
    if (r.sense_length >= 14) {
      std::snprintf(buf, sizeof buf, "、センスキー %x、追加センスコード %02x/%02x", r.sense[2] & 0x0F, r.sense[12],
                    r.sense[13]);
      s += buf;
    }
  }
  return s + "）";
}

device& device::operator=(device&& o) noexcept {
  if (this != &o) {
    // Closes our own descriptor through its old backend before b_ is replaced; the self-check
    // above keeps this from closing the one being moved.
    reset();
    b_ = o.b_;
    fd_ = o.fd_;
    writable_ = o.writable_;
    o.fd_ = -1;
  }
  return *this;
}

result device::execute(const request& r) const {
  if (!is_open()) {
    result out;
    out.error_number = EBADF;
    return out;
  }
  return scsi::execute(*b_, fd_, r);
}

void device::reset() {
  if (fd_ >= 0 && b_) b_->close(fd_);
  fd_ = -1;
}

// The device keeps the address of `b`, which must therefore outlive it. permission_hint speaks of
// the read-write attempt alone and stays set when the read-only open then succeeds.
device open_device(const backend& b, const std::string& path, open_report& report) {
  report = {};
  int fd = b.open(path, O_RDWR | O_NONBLOCK);
  if (fd >= 0) return device(&b, fd, true);
  report.error_number = errno;
  report.permission_hint = errno == EACCES || errno == EPERM;
  fd = b.open(path, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    report.error_number = 0;
    return device(&b, fd, false);
  }
  report.error_number = errno;
  return device();
}

// ---- TOC ---------------------------------------------------------------------

std::optional<std::int32_t> toc::end_of(int track) const {
  if (track < 1 || track > max_tracks || !tracks[track].present) return std::nullopt;
  if (track == last) {
    if (!leadout.present) return std::nullopt;
    return leadout.start;
  }
  if (track + 1 > max_tracks || !tracks[track + 1].present) return std::nullopt;
  return tracks[track + 1].start;
}

bool toc::is_audio(int track) const {
  if (track < first || track > last || track < 1 || track > max_tracks) return false;
  const toc_entry& e = tracks[track];
  if (!e.present || (e.adr_control & 0x04) != 0) return false;
  const auto end = end_of(track);
  if (!end) return false;
  // Starts are raw 32-bit values from the disc, so the subtraction is widened to keep it from
  // overflowing.
  const std::int64_t length = std::int64_t(*end) - e.start;
  return length > 0 && length <= max_track_sectors;
}

bool toc::is_data(int track) const {
  return track >= 1 && track <= max_tracks && tracks[track].present && (tracks[track].adr_control & 0x04) != 0;
}

std::optional<toc> parse_toc(std::span<const std::uint8_t> answer) {
  if (answer.size() < 4) return std::nullopt;
  toc t;
  // The length field does not count its own two bytes. For 99 tracks and the lead-out it holds
  // 802: 4 + 100 * 8 = 804 in all.
  const std::size_t stated = 2 + std::size_t{common::read_be16(answer.data())};
  const std::size_t end = std::min({stated, answer.size(), toc_allocation});
  t.first = answer[2];
  t.last = answer[3];
  // A descriptor cut off by `end` is skipped. The first entry for a track wins over later
  // duplicates, and numbers outside 1..99 other than the lead-out are ignored.
  for (std::size_t p = 4; p + 8 <= end; p += 8) {
    const std::uint8_t number = answer[p + 2];
    toc_entry e;
    e.present = true;
    e.adr_control = answer[p + 1];
    e.start = static_cast<std::int32_t>(common::read_be32(answer.data() + p + 4));
    if (number == toc_leadout_track) {
      if (!t.leadout.present) t.leadout = e;
    } else if (number >= 1 && number <= max_tracks && !t.tracks[number].present) {
      t.tracks[number] = e;
    }
  }
  return t;
}

std::array<std::uint8_t, 10> read_toc_command(bool msf) {
  std::array<std::uint8_t, 10> cdb{};
  cdb[0] = 0x43;
  cdb[1] = msf ? 0x02 : 0x00;
  common::store_be16(&cdb[7], static_cast<std::uint16_t>(toc_allocation));
  return cdb;
}

std::array<std::uint8_t, 12> read_cd_command(std::int32_t lba, int sectors, std::uint8_t fields) {
  std::array<std::uint8_t, 12> cdb{};
  cdb[0] = 0xBE;
  // Byte 2 stays 0: no disc reaches 2^24 sectors, and drives refuse it otherwise.
  cdb[3] = static_cast<std::uint8_t>(lba >> 16);
  // LBA 70000 is 0x011170, giving bytes 01 11 70 in 3 to 5.
  cdb[4] = static_cast<std::uint8_t>(lba >> 8);
  cdb[5] = static_cast<std::uint8_t>(lba);
  // Just the low byte of the count is sent: 256 would become 0.
  cdb[8] = static_cast<std::uint8_t>(sectors);
  cdb[9] = fields;
  return cdb;
}

std::optional<toc> read_toc(const device& d) {
  std::vector<std::uint8_t> answer(toc_allocation, 0);
  const auto cdb = read_toc_command();
  request r;
  r.cdb = cdb;
  r.dir = direction::from_device;
  r.data = answer;
  if (d.execute(r).status != outcome::done) return std::nullopt;
  return parse_toc(answer);
}

}  // namespace platform::scsi
