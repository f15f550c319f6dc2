// Reading audio CDs sector by sector: the devices, the table of contents, and
// raw 2,352-byte sectors read with whichever command family the drive answers,
// found by trying the known families in a fixed order. The commands go out as
// request blocks (`srb`) through platform/scsi.
#pragma once

#include "platform/scsi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

inline constexpr std::size_t cd_sector_bytes = 2352;
inline constexpr int cd_max_read_sectors = 13;
inline constexpr std::size_t cd_read_buffer_bytes = 26 * cd_sector_bytes;  // 61,152
inline constexpr int cd_read_attempts = 5;
inline constexpr int cd_probes_per_type = 3;

// Request status as the device layer reports it.
enum srb_status : std::uint8_t { srb_pending = 0, srb_done = 1, srb_aborted = 2, srb_error = 4 };
// Request flags: data in, data out, residual count wanted.
enum srb_flag : std::uint8_t { srb_residual = 0x04, srb_dir_in = 0x08, srb_dir_out = 0x10 };

// One SCSI request: the command block, its data and what came back.
struct srb {
  std::uint8_t status = srb_pending;
  std::uint8_t flags = 0;
  std::uint8_t adapter = 0, target = 0, lun = 0;
  std::uint32_t data_length = 0;
  std::uint8_t* data = nullptr;
  std::uint8_t sense_length = 14;
  std::uint8_t cdb_length = 0;
  std::array<std::uint8_t, 16> cdb{};
  std::array<std::uint8_t, 14> sense{};
};

// Track types of the TOC.
enum cd_track_type : int { cd_track_audio = 1, cd_track_data = 2, cd_track_other = 4096 };

// Error codes of cd_rip_state.
enum cd_error : int {
  cd_ok = 0,
  cd_no_toc = -2,        // READ TOC failed
  cd_no_audio = -3,      // no audio track, or no sr device at all
  cd_no_cd_device = -4,  // no usable CD-ROM device of that number
};

struct cd_device_address {
  std::string path;
  int adapter = 0, target = 0, lun = 0;
};

struct cd_read_block {
  std::int32_t lba = 0;
  int sectors = 0;
  std::size_t buffer_size = cd_read_buffer_bytes;
  std::size_t bytes_read = 0;
  std::size_t offset = 0;
  std::vector<std::uint8_t> buffer;
};

struct cd_rip_state;
using cd_read_handler = int (*)(cd_rip_state&);
using cd_restore_handler = void (*)(cd_rip_state&);

struct cd_drive_state {
  cd_device_address device;
  platform::scsi::device handle;
  int drive_type = 0;  // 0 not yet known, 1 to 8
  int address_format = 0;
  bool setup_done = false;
  cd_read_handler read = nullptr;
  cd_restore_handler restore = nullptr;
  // A MODE SELECT to 2,352-byte blocks succeeded: closing sets 2,048 back.
  bool block_length_changed = false;
  // Every type failed once in this opening: later reads probe no more.
  bool detection_failed = false;
  // Commands that got no answer in time in this opening.
  int timeouts = 0;
};

struct cd_toc_track {
  int type = cd_track_other;
  std::int32_t start = 0;
  std::int32_t end = 0;  // valid for audio tracks
};

struct cd_rip_state {
  std::vector<cd_device_address> devices;
  int error = cd_ok;
  int first_track = 0;
  int last_track = 0;
  std::array<cd_toc_track, platform::scsi::max_tracks + 1> tracks{};  // by track number
  std::int32_t leadout = 0;
  std::int32_t current_lba = 0;
  std::int32_t sectors_left = 0;
  int done = 0;  // 1 at the track's end, -1 after a read error
  cd_read_block block;
  cd_drive_state drive;

  bool track_is_audio(int track) const {
    return track >= 1 && track <= platform::scsi::max_tracks && tracks[track].type == cd_track_audio;
  }
};

// Starts the transport: the number of sr devices in `adapter_count`. Returns 1.
int aspi_load(int& adapter_count);
void aspi_unload();
// Sends the request on the open device and waits: 1 when it completed (status 1
// done, 4 error), 0 when it timed out (status 4). Failures go to standard error.
int aspi_execute(const platform::scsi::device& device, srb& request);

// The CD-ROM devices, at most eight, in device order.
void cd_scan_devices(std::vector<cd_device_address>& list, int adapter_count);
// Selects device `number` (0-based); sets state.error on failure.
void cd_open_device(cd_rip_state& state, int number);
void cd_load_toc(cd_rip_state& state);
void cd_start_track(cd_rip_state& state, int track_index);
// Reads the next sectors of the track into the block. A batch that fails every
// attempt is read again one sector at a time: the sectors before the first one
// that does not read are delivered, and the current LBA is left at that sector
// with done set to -1.
void cd_read_chunk(cd_rip_state& state, std::size_t& bytes);
void cd_close_device(cd_rip_state& state);

// Closes the device when it goes.
class cd_device_guard {
 public:
  explicit cd_device_guard(cd_rip_state& s) : s_(s) {}
  ~cd_device_guard() { cd_close_device(s_); }
  cd_device_guard(const cd_device_guard&) = delete;
  cd_device_guard& operator=(const cd_device_guard&) = delete;

 private:
  cd_rip_state& s_;
};

// The read handlers (1 success, 4 failure) and the setups they run once.
int cd_read_type1(cd_rip_state& state);
int cd_read_type2(cd_rip_state& state);
int cd_read_type3(cd_rip_state& state);
int cd_read_type4(cd_rip_state& state);
int cd_read_type5(cd_rip_state& state);
int cd_read_type6(cd_rip_state& state);
int cd_read_type7(cd_rip_state& state);
int cd_read_type8(cd_rip_state& state);
int cd_read_autodetect(cd_rip_state& state);
int cd_probe_read(cd_rip_state& state);
bool cd_setup_2352(cd_rip_state& state);
bool cd_setup_type8(cd_rip_state& state);
bool cd_mode_select_type7(cd_rip_state& state);
void cd_restore_block_length(cd_rip_state& state);
bool cd_pause(cd_rip_state& state);

}  // namespace qm
