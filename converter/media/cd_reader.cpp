/*
 * Reads audio tracks as raw 2,352-byte sectors by sending SCSI commands to a CD drive. Opening,
 * loading the table of contents, starting a track and reading chunks share one cd_rip_state and
 * must follow in that order, because each step uses what the one before left there. A chunk goes
 * through the handler held in the drive state. That is the autodetecting one at first, and the
 * first probe that works leaves its own handler in place for later chunks. Closing sets a changed
 * block length back before the handle goes.
 */
#include "converter/media/cd_reader.h"

#include "converter/toolkit/log_line.h"
#include "converter/toolkit/system_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm {

namespace scsi = platform::scsi;

namespace {

std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", p[i]);
    s += buf;
  }
  return s;
}

// Big-endian, low 24 bits only: 0x012345 at 3 puts 01, 23 and 45 into bytes 3 to 5. In a ten-byte
// read, byte 2 of the address therefore stays zero.
void put_lba(srb& r, std::size_t at, std::int32_t lba) {
  r.cdb[at] = static_cast<std::uint8_t>(lba >> 16);
  r.cdb[at + 1] = static_cast<std::uint8_t>(lba >> 8);
  r.cdb[at + 2] = static_cast<std::uint8_t>(lba);
}

// Probing reads are expected to fail on most drives: detection says once what happened instead.
int g_probing = 0;

// Lowers the count on every way out, including the early return of cd_read_autodetect when a type
// works.
struct probing_scope {
  probing_scope() { ++g_probing; }
  ~probing_scope() { --g_probing; }
  probing_scope(const probing_scope&) = delete;
  probing_scope& operator=(const probing_scope&) = delete;
};

// aspi_execute returns 1 for a command that completed with an error too, so the counter grows on
// timeouts alone. The chunk reader compares that counter to tell a silent drive from a bad sector.
bool sent_ok(cd_rip_state& s, srb& r) {
  if (aspi_execute(s.drive.handle, r) == 1) return r.status == srb_done;
  ++s.drive.timeouts;
  return false;
}

// MODE SELECT(6) of the first `length` bytes of `list`; the data sent is exactly the parameter list.
bool mode_select(cd_rip_state& s, std::uint8_t byte1, std::initializer_list<std::uint8_t> list, std::uint8_t length,
                 std::uint8_t flags) {
  // Twenty bytes hold the longest list passed here, and the copy has no bound of its own, so a
  // longer list needs a larger buffer. The request points into this local array, which works
  // because sent_ok waits for the command.
  std::array<std::uint8_t, 20> buffer{};
  std::copy(list.begin(), list.end(), buffer.begin());
  srb r;
  r.flags = flags;
  r.cdb_length = 6;
  r.cdb[0] = 0x15;
  r.cdb[1] = byte1;
  r.cdb[4] = length;
  r.data = buffer.data();
  r.data_length = length;
  return sent_ok(s, r);
}

// The part every handler shares: refuse a short buffer, run the type's setup
// once, send the read, and on success say where the sectors are.
template <class Setup, class Build>
int read_sectors(cd_rip_state& s, Setup setup, Build build) {
  cd_read_block& b = s.block;
  const std::size_t need = std::size_t(b.sectors) * cd_sector_bytes;
  // The second test compares the stated size with the real vector: a buffer that was moved away or
  // emptied by closing is refused here instead of being written to.
  if (b.buffer_size < need || b.buffer.size() < b.buffer_size) return srb_error;
  // A setup that fails leaves setup_done false, so the next attempt runs it again.
  if (!s.drive.setup_done && !setup(s)) return srb_error;
  srb r;
  r.flags = srb_dir_in;
  r.data = b.buffer.data();
  r.data_length = static_cast<std::uint32_t>(b.buffer_size);
  // Runs after the defaults are set so that a handler can override them, as type 5 does with the
  // data length.
  build(r, b);
  if (!sent_ok(s, r)) return srb_error;
  // Success counts as the full request: 13 sectors give 13 * 2,352 = 30,576 bytes, whatever length
  // was offered to the drive.
  b.bytes_read = need;
  b.offset = 0;
  return srb_done;
}

bool no_setup(cd_rip_state& s) {
  s.drive.setup_done = true;
  return true;
}

// Types 3, 4 and 8: the setup counts as done only when it worked.
template <bool (*F)(cd_rip_state&)>
bool setup_or_fail(cd_rip_state& s) {
  if (!F(s)) return false;
  s.drive.setup_done = true;
  s.drive.restore = cd_restore_block_length;
  return true;
}

// The result of the pause is ignored on purpose of the flow: the read that follows decides whether
// this type works.
bool pause_setup(cd_rip_state& s) {
  cd_pause(s);
  s.drive.setup_done = true;
  return true;
}

bool pause_select_setup(cd_rip_state& s) {
  cd_pause(s);
  cd_mode_select_type7(s);
  s.drive.setup_done = true;
  return true;
}

void read_cd(srb& r, const cd_read_block& b, std::uint8_t byte9) {
  const auto cdb = scsi::read_cd_command(b.lba, b.sectors, byte9);
  r.cdb_length = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), r.cdb.begin());
}

// The unit number goes into the top three bits of byte 1, so 2 becomes 0x40. The count has only
// byte 8, which limits a read to 255 sectors; cd_max_read_sectors stays far below that.
void read10(srb& r, const cd_read_block& b, std::uint8_t opcode, std::uint8_t lun) {
  r.cdb_length = 10;
  r.cdb[0] = opcode;
  r.cdb[1] = static_cast<std::uint8_t>(lun << 5);
  put_lba(r, 3, b.lba);
  r.cdb[8] = static_cast<std::uint8_t>(b.sectors);
}

// Indexed directly by type without a range check, so callers must pass 1 to 8; entry 0 only keeps
// the numbers aligned.
cd_read_handler handler_of(int type) {
  static constexpr cd_read_handler handlers[] = {nullptr,       cd_read_type1, cd_read_type2,
                                                 cd_read_type3, cd_read_type4, cd_read_type5,
                                                 cd_read_type6, cd_read_type7, cd_read_type8};
  return handlers[type];
}

}  // namespace

int aspi_load(int& adapter_count) {
  adapter_count = static_cast<int>(scsi::current_backend().list().size());
  return 1;
}

void aspi_unload() {}

int aspi_execute(const scsi::device& device, srb& r) {
  scsi::request q;
  q.cdb = std::span<const std::uint8_t>(r.cdb.data(), r.cdb_length);
  if (r.data && r.data_length > 0) {
    q.data = std::span<std::uint8_t>(r.data, r.data_length);
    // Explicit flags win. A request with neither direction bit, such as the mode selects here,
    // falls through to the choice by opcode.
    if (r.flags & srb_dir_in)
      q.dir = scsi::direction::from_device;
    else if (r.flags & srb_dir_out)
      q.dir = scsi::direction::to_device;
    else  // direction by the command: MODE SELECT sends, the others receive
      q.dir = (r.cdb[0] == 0x15 || r.cdb[0] == 0x55) ? scsi::direction::to_device : scsi::direction::from_device;
  }
  const scsi::result res = device.execute(q);
  r.sense = res.sense;
  if (res.status == scsi::outcome::done) {
    r.status = srb_done;
    return 1;
  }
  r.status = srb_error;
  // Within a probing_scope the failure is still returned, just not logged.
  if (g_probing == 0) log_note("CD", "命令 " + hex_bytes(r.cdb.data(), r.cdb_length), scsi::describe(res));
  // Only a timeout gives 0. Any other failure gives 1 with srb_error in the status, so callers
  // must look at both.
  return res.status == scsi::outcome::timed_out ? 0 : 1;
}

void cd_scan_devices(std::vector<cd_device_address>& list, int adapter_count) {
  if (adapter_count <= 0) return;
  for (const auto& d : scsi::cd_rom_devices(scsi::current_backend().list())) {
    // The limit counts entries already in the list, since devices are appended; cd_open_device
    // clears it first for that reason.
    if (list.size() >= scsi::max_cd_devices) break;
    list.push_back({d.path, d.host, d.target, d.lun});
  }
}

void cd_open_device(cd_rip_state& s, int number) {
  s.error = cd_ok;
  int count = 0;
  aspi_load(count);
  if (count == 0) {
    s.error = cd_no_audio;
    aspi_unload();
    return;
  }
  s.devices.clear();
  cd_scan_devices(s.devices, count);
  if (number < 0 || static_cast<std::size_t>(number) >= s.devices.size()) {
    s.error = cd_no_cd_device;
    aspi_unload();
    return;
  }
  const cd_device_address& address = s.devices[static_cast<std::size_t>(number)];
  scsi::open_report report;
  scsi::device handle = scsi::open_device(scsi::current_backend(), address.path, report);
  // The hint can come with an open handle: the device is then readable, but changing its block
  // length may be refused.
  if (report.permission_hint)
    log_note("CD", address.path,
             handle.is_open()
                 ? "読み取り専用で開きました（ブロック長の設定には書き込みの権限が要ります。グループ cdrom "
                   "に入ると得られます）"
                 : "開く権限がありません（グループ cdrom に入ると得られます）");
  if (!handle.is_open()) {
    if (!report.permission_hint) log_note("CD", address.path, "開けません（" + text_reason(report.error_number) + "）");
    s.error = cd_no_cd_device;
    aspi_unload();
    return;
  }
  // Clears the setup, detection and timeout marks of an earlier opening. The new handle must be
  // moved in after this, or the assignment would wipe it.
  s.drive = cd_drive_state{};
  s.drive.device = address;
  s.drive.handle = std::move(handle);
  s.drive.drive_type = 0;
  s.drive.read = cd_read_autodetect;
  s.block = cd_read_block{};
  s.block.buffer.assign(cd_read_buffer_bytes, 0);
}

void cd_load_toc(cd_rip_state& s) {
  // Returning early keeps the error that cd_open_device set, so a caller can make both calls and
  // test once.
  if (s.error < 0 || !s.drive.handle.is_open()) return;
  std::vector<std::uint8_t> answer(scsi::toc_allocation, 0);
  srb r;
  r.flags = srb_dir_in;
  const auto cdb = scsi::read_toc_command(s.drive.address_format != 0);
  r.cdb_length = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), r.cdb.begin());
  r.data = answer.data();
  r.data_length = static_cast<std::uint32_t>(answer.size());
  if (!sent_ok(s, r)) {
    s.error = cd_no_toc;
    return;
  }
  const auto toc = scsi::parse_toc(answer);
  if (!toc) {
    s.error = cd_no_toc;
    return;
  }
  s.first_track = toc->first;
  s.last_track = toc->last;
  s.leadout = toc->leadout.start;
  bool any_audio = false;
  // Goes over all track numbers, not just those on the disc, so that nothing from a previously
  // loaded disc remains.
  for (int t = 1; t <= scsi::max_tracks; ++t) {
    cd_toc_track& e = s.tracks[t];
    e = cd_toc_track{};
    e.start = toc->tracks[t].start;
    if (toc->is_audio(t)) {
      e.type = cd_track_audio;
      e.end = *toc->end_of(t);
      any_audio = true;
    } else if (toc->is_data(t)) {
      e.type = cd_track_data;
    }
  }
  // A disc with data tracks only ends with an error too, although its table was read and stored.
  if (!any_audio) s.error = cd_no_audio;
}

void cd_start_track(cd_rip_state& s, int track_index) {
  // The index is 0-based while the table goes by track number: index 0 is track 1.
  const int track = track_index + 1;
  s.done = 0;
  s.current_lba = 0;
  s.sectors_left = 0;
  // With no sectors left, the next cd_read_chunk reports the end at once and delivers nothing.
  if (!s.track_is_audio(track)) return;
  s.current_lba = s.tracks[track].start;
  // The end is exclusive: a track from 1000 to 1500 has 500 sectors, the last at 1499.
  s.sectors_left = s.tracks[track].end - s.tracks[track].start;
}

namespace {

// One read of `count` sectors at `lba` through the drive's handler.
bool read_once(cd_rip_state& s, std::int32_t lba, int count) {
  s.block.lba = lba;
  s.block.sectors = count;
  s.block.bytes_read = 0;
  s.block.offset = 0;
  return s.drive.read && s.drive.read(s) == srb_done;
}

// After a batch failed: its sectors one at a time, up to the first that does
// not read, gathered at the start of the buffer; their count. A command that
// times out ends this at once, so a drive that stopped answering costs one
// wait more and not one for every sector.
int read_sector_by_sector(cd_rip_state& s, int n) {
  // The counter covers the whole opening, so a new timeout shows as a change from this value, not
  // as a value above zero.
  const int timeouts = s.drive.timeouts;
  std::vector<std::uint8_t> kept;
  kept.reserve(std::size_t(n) * cd_sector_bytes);
  int good = 0;
  for (; good < n; ++good) {
    bool read = false;
    for (int attempt = 0; attempt < cd_read_attempts && !read && s.drive.timeouts == timeouts; ++attempt)
      read = read_once(s, s.current_lba + good, 1);
    if (!read) break;
    const auto from = s.block.buffer.begin() + static_cast<std::ptrdiff_t>(s.block.offset);
    // Set aside because the next single read overwrites the same place in the buffer.
    kept.insert(kept.end(), from, from + static_cast<std::ptrdiff_t>(cd_sector_bytes));
  }
  std::copy(kept.begin(), kept.end(), s.block.buffer.begin());
  // Describes the gathered sectors as if one read had delivered them, so the caller uses the block
  // the same way in both cases.
  s.block.lba = s.current_lba;
  s.block.sectors = good;
  s.block.bytes_read = kept.size();
  s.block.offset = 0;
  return good;
}

}  // namespace

void cd_read_chunk(cd_rip_state& s, std::size_t& bytes) {
  bytes = 0;
  if (s.sectors_left <= 0) {
    s.done = 1;
    return;
  }
  // With 500 sectors left, 38 reads take 13 each and the last takes the remaining 6.
  const int n = std::min(s.sectors_left, cd_max_read_sectors);
  const int timeouts = s.drive.timeouts;
  // Must be noted before reading, since a read can replace the handler or set detection_failed.
  const bool detecting = s.drive.read == cd_read_autodetect && !s.drive.detection_failed;
  bool read = false;
  // When detection fails in the first attempt, the remaining ones return at once without sending
  // commands.
  for (int attempt = 0; attempt < cd_read_attempts && !read; ++attempt) read = read_once(s, s.current_lba, n);
  int good = n;
  if (!read) {
    // A sector that never reads must not take the good ones of its batch with it;
    // a batch that timed out is not read again.
    good = 0;
    // A batch of one has already had all its attempts, so splitting it would repeat them.
    if (n > 1 && s.drive.timeouts == timeouts) {
      // Detection that failed on this batch gets one more chance on its first sector alone.
      if (detecting) s.drive.detection_failed = false;
      good = read_sector_by_sector(s, n);
    }
  }
  // If the fifth of 13 sectors does not read, good is 4: 9,408 bytes are delivered, the position
  // moves on by 4 and done becomes -1. Callers must therefore take the bytes before acting on
  // done.
  bytes = std::size_t(good) * cd_sector_bytes;
  s.current_lba += good;
  s.sectors_left -= good;
  if (good < n)
    s.done = -1;
  else if (s.sectors_left <= 0)
    s.done = 1;
}

void cd_close_device(cd_rip_state& s) {
  // Needs the handle, so it comes before the reset.
  if (s.drive.handle.is_open() && s.drive.block_length_changed) cd_restore_block_length(s);
  s.drive.handle.reset();
  aspi_unload();
  s.block.buffer.clear();
  s.block.buffer.shrink_to_fit();
}

int cd_read_type1(cd_rip_state& s) {
  return read_sectors(s, no_setup, [](srb& r, const cd_read_block& b) { read_cd(r, b, 0x10); });
}
int cd_read_type2(cd_rip_state& s) {
  return read_sectors(s, no_setup, [](srb& r, const cd_read_block& b) { read_cd(r, b, 0xF0); });
}
int cd_read_type3(cd_rip_state& s) {
  const std::uint8_t lun = static_cast<std::uint8_t>(s.drive.device.lun);
  return read_sectors(s, setup_or_fail<cd_setup_2352>,
                      [lun](srb& r, const cd_read_block& b) { read10(r, b, 0x28, lun); });
}
// The same command and setup as type 3, which is why detection loses nothing by trying only 4.
int cd_read_type4(cd_rip_state& s) { return cd_read_type3(s); }
int cd_read_type8(cd_rip_state& s) {
  const std::uint8_t lun = static_cast<std::uint8_t>(s.drive.device.lun);
  return read_sectors(s, setup_or_fail<cd_setup_type8>,
                      [lun](srb& r, const cd_read_block& b) { read10(r, b, 0x28, lun); });
}
int cd_read_type5(cd_rip_state& s) {
  return read_sectors(s, pause_setup, [](srb& r, const cd_read_block& b) {
    r.cdb_length = 12;
    r.cdb[0] = 0xD8;
    put_lba(r, 3, b.lba);
    r.cdb[9] = static_cast<std::uint8_t>(b.sectors);
    // Asks for exactly the sectors wanted, 30,576 bytes for 13, instead of offering the whole
    // 61,152-byte buffer.
    r.data_length = static_cast<std::uint32_t>(std::size_t(b.sectors) * cd_sector_bytes);
  });
}
int cd_read_type6(cd_rip_state& s) {
  return read_sectors(s, pause_setup, [](srb& r, const cd_read_block& b) { read10(r, b, 0xD4, 0); });
}
int cd_read_type7(cd_rip_state& s) {
  return read_sectors(s, pause_select_setup, [](srb& r, const cd_read_block& b) { read10(r, b, 0xD4, 0); });
}

int cd_read_autodetect(cd_rip_state& s) {
  if (s.drive.detection_failed) return srb_error;
  static constexpr int order[] = {2, 1, 8, 4, 5, 6, 7};
  int last = srb_error;
  probing_scope quiet;
  for (int type : order) {
    s.drive.drive_type = type;
    // Installed before the probe because cd_probe_read calls through it; on success it simply
    // stays. block_length_changed is not cleared with the rest, so closing still undoes a change
    // made by a type that then failed.
    s.drive.read = handler_of(type);
    s.drive.restore = nullptr;
    s.drive.setup_done = false;
    for (int probe = 0; probe < cd_probes_per_type; ++probe) {
      last = cd_probe_read(s);
      if (last == srb_done) return last;
    }
  }
  s.drive.drive_type = 0;
  s.drive.read = cd_read_autodetect;
  s.drive.detection_failed = true;
  log_note("CD", s.drive.device.path,
           "7 種類の読み込み命令のどれでもセクタ " + std::to_string(s.block.lba) + " を読めません");
  return last;
}

int cd_probe_read(cd_rip_state& s) {
  cd_read_block& b = s.block;
  const std::size_t need = std::size_t(b.sectors) * cd_sector_bytes;
  // Marks the area the read should fill. The handler in the drive state must already be a concrete
  // type, as the autodetecting one would call back into this function.
  std::fill_n(b.buffer.begin(), std::min(need, b.buffer.size()), std::uint8_t{0xAA});
  const int r = s.drive.read(s);
  if (r != srb_done) return r;
  // A drive that says it read but left the marking in place did not read.
  int run = 0;
  for (std::size_t i = b.offset; i + 4 <= b.offset + b.bytes_read; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, b.buffer.data() + i, 4);
    // Eight marked words in a row, 32 bytes, mean the drive left a gap. Any other word restarts
    // the count, so scattered 0xAA values in real sound pass.
    run = word == 0xAAAAAAAAu ? run + 1 : 0;
    if (run == 8) return srb_error;
  }
  return srb_done;
}

bool cd_setup_2352(cd_rip_state& s) {
  // A 4-byte header announces an 8-byte block descriptor, whose last three bytes are the block
  // length: 0x000930 is 2,352.
  if (!mode_select(s, 0, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30}, 12, 0)) return false;
  s.drive.block_length_changed = true;
  return true;
}

bool cd_setup_type8(cd_rip_state& s) {
  if (!mode_select(s, 0x10, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x23, 0x06, 0, 0, 0, 0, 0, 0x80}, 20, 0))
    return false;
  // Set between the two commands, so that closing restores the length even when the second one
  // fails.
  s.drive.block_length_changed = true;
  return mode_select(s, 0x10, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30, 0x01, 0x06, 0x20, 0x07, 0, 0, 0, 0}, 20, 0);
}

bool cd_mode_select_type7(cd_rip_state& s) {
  return mode_select(s, 0x10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30}, 8, 0);
}

void cd_restore_block_length(cd_rip_state& s) {
  // 0x000800 is 2,048. The mark is cleared only on success, so a failed restore stays visible in
  // the state.
  if (mode_select(s, 0, {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0}, 12, srb_residual))
    s.drive.block_length_changed = false;
}

bool cd_pause(cd_rip_state& s) {
  srb r;
  r.cdb_length = 10;
  // PAUSE/RESUME with the resume bit left at zero, which means pause; it carries no data.
  r.cdb[0] = 0x4B;
  return sent_ok(s, r);
}

}  // namespace qm
