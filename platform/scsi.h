// CD devices and the SCSI commands sent to them, as the programs ask for
// them. Everything the kernel is asked goes through a `backend`: the
// machine's /dev/sr* devices and SG_IO (platform/sg_io), or a scripted drive
// (headless_cd_drive.h) for tests and users without a drive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::scsi {

inline constexpr std::size_t max_cd_devices = 8;
inline constexpr int peripheral_cd_rom = 5;
// Spinning a disc up takes seconds; a shorter limit fails the first read of a rip.
inline constexpr unsigned command_timeout_ms = 10000;
inline constexpr std::size_t sense_size = 14;

// One /dev/srN with what sysfs says of it.
struct device_info {
  std::string path;  // "/dev/sr0"
  int number = 0;    // N of srN
  int type = -1;     // peripheral device type; 5 is a CD-ROM, -1 unknown
  int host = 0, channel = 0, target = 0, lun = 0;
};

// The CD-ROM devices of a list (type 5), at most eight.
std::vector<device_info> cd_rom_devices(const std::vector<device_info>& all);

using ioctl_fn = std::function<int(int fd, unsigned long request, void* arg)>;

// What the layer asks of the system. The scripted drive answers all four
// without opening anything real.
struct backend {
  std::function<std::vector<device_info>()> list;
  std::function<int(const std::string& path, int flags)> open;  // fd, or -1 with errno set
  std::function<void(int fd)> close;
  ioctl_fn ioctl;  // sets errno on -1
};

// The backend every caller uses: a scope's (tests), else the scripted drive
// named by $QUILLMARCH_FAKE_CD, else the machine's own (platform/sg_io). A
// script that does not read gives a backend without devices and a line on
// standard error.
backend& current_backend();

class backend_scope {
 public:
  explicit backend_scope(backend b);
  ~backend_scope();
  backend_scope(const backend_scope&) = delete;
  backend_scope& operator=(const backend_scope&) = delete;

 private:
  backend own_;
  backend* previous_;
};

enum class direction { none, from_device, to_device };

struct request {
  std::span<const std::uint8_t> cdb;
  direction dir = direction::none;
  std::span<std::uint8_t> data;
  unsigned timeout_ms = command_timeout_ms;
};

enum class outcome { done, error, timed_out };

struct result {
  outcome status = outcome::error;
  int error_number = 0;  // errno when the ioctl itself was refused
  std::uint8_t scsi_status = 0, host_status = 0, driver_status = 0;
  std::array<std::uint8_t, sense_size> sense{};
  std::size_t sense_length = 0;
  int residual = 0;
};

// The outcome in words: "時間内に応答がありません", "…（エラー番号 1）",
// "エラーです（ステータス 02、…、センスキー 5、追加センスコード 24/00）".
std::string describe(const result& r);

// An open device, closed through its backend when it goes.
class device {
 public:
  device() = default;
  device(const backend* b, int fd, bool writable) : b_(b), fd_(fd), writable_(writable) {}
  ~device() { reset(); }
  device(device&& o) noexcept : b_(o.b_), fd_(o.fd_), writable_(o.writable_) { o.fd_ = -1; }
  device& operator=(device&& o) noexcept;
  device(const device&) = delete;
  device& operator=(const device&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // False when only a read-only open succeeded: MODE SELECT will be refused.
  bool writable() const { return writable_; }
  result execute(const request& r) const;
  void reset();

 private:
  const backend* b_ = nullptr;
  int fd_ = -1;
  bool writable_ = false;
};

struct open_report {
  int error_number = 0;  // of the last open tried; 0 when opened
  // The read-write open was refused for want of permission: membership of the
  // group cdrom is what usually grants it.
  bool permission_hint = false;
};

// Read-write first (MODE SELECT needs it), else read-only; non-blocking so an
// empty tray does not stall the open.
device open_device(const backend& b, const std::string& path, open_report& report);

// ---- READ TOC (format 0, LBA) --------------------------------------------------

inline constexpr std::size_t toc_allocation = 804;
inline constexpr std::uint8_t toc_leadout_track = 0xAA;
inline constexpr int max_tracks = 99;
// 100 minutes: no audio track of a real disc is longer.
inline constexpr std::int32_t max_track_sectors = 450000;

struct toc_entry {
  bool present = false;
  std::uint8_t adr_control = 0;
  std::int32_t start = 0;
};

struct toc {
  int first = 0;
  int last = 0;
  std::array<toc_entry, max_tracks + 1> tracks{};  // by track number; [0] unused
  toc_entry leadout;

  // The sector after the track: the next track's start, or the lead-out after
  // the last track; nullopt when the disc gives none.
  std::optional<std::int32_t> end_of(int track) const;
  // A track of the disc (first..last), its control without the data bit, and
  // a length of 1 to 450,000 sectors.
  bool is_audio(int track) const;
  bool is_data(int track) const;
};

// READ TOC, format 0, with LBA addresses (or MSF ones), answering at most 804 bytes.
std::array<std::uint8_t, 10> read_toc_command(bool msf = false);
// READ CD of `sectors` whole sectors (at most 255) from `lba`; `fields` is the
// byte saying what of each sector comes back (0x10 user data, 0xF0 everything):
// for audio both give the 2,352 bytes.
std::array<std::uint8_t, 12> read_cd_command(std::int32_t lba, int sectors, std::uint8_t fields = 0x10);

// Sends READ TOC (LBA) on the open device and parses the answer; nullopt when
// the drive refuses it (no disc) or the answer is too short.
std::optional<toc> read_toc(const device& d);

// Reads the answer of READ TOC: the descriptors up to the answer's length field
// (and at most 804 bytes), each keyed by its own track byte. Nullopt when the
// answer is shorter than its 4-byte head.
std::optional<toc> parse_toc(std::span<const std::uint8_t> answer);

}  // namespace platform::scsi
