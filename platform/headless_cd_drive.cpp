/*
 * Plays CD drives in memory behind the SG_IO interface, from a text script that sets drives,
 * tracks, accepted read commands and faults. from_script fills the object, as_backend hands out
 * functions that call back into it, and ioctl passes each request to run, then writes the outcome
 * into the header and logs the command. All drives of one script share one state: the block length
 * and selection left by MODE SELECT decide whether some later reads work, and the fail counts run
 * down as reads hit them.
 */
#include "platform/headless_cd_drive.h"

#include "common/byte_order.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform::scsi {

namespace {

constexpr std::uint8_t status_check_condition = 0x02;
// Goes into host_status rather than status: a timeout carries no sense data.
constexpr std::uint8_t did_time_out = 0x03;

// Errors go out as a pair: the key lands in byte 2 of the sense data, the asc code in byte 12.
constexpr std::uint8_t key_medium_error = 0x03;
constexpr std::uint8_t key_illegal_request = 0x05;
constexpr std::uint8_t asc_unrecovered_read = 0x11;
constexpr std::uint8_t asc_invalid_opcode = 0x20;
constexpr std::uint8_t asc_lba_out_of_range = 0x21;
constexpr std::uint8_t asc_invalid_field = 0x24;
constexpr std::uint8_t asc_parameter_list = 0x26;
constexpr std::uint8_t asc_toc_unreadable = 0x57;
constexpr std::uint8_t asc_illegal_mode = 0x64;

// Takes decimal or 0x hex and must use up the whole word, so "12x" and a bare "0x" fail. A minus
// sign is accepted, which is why the callers check ranges themselves.
bool parse_number(std::string_view s, long& out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size();
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes 2 to 5, high byte first. An address with its top bit set comes out negative, and
// read_sectors refuses it.
std::int32_t lba_of(std::span<const std::uint8_t> cdb) { return static_cast<std::int32_t>(common::read_be32(&cdb[2])); }

// Reads cdb unchecked, so the length of the command must be tested before this is called.
bool zero_at(std::span<const std::uint8_t> cdb, std::initializer_list<int> at) {
  for (int i : at)
    if (cdb[i] != 0) return false;
  return true;
}

}  // namespace

// Each frame holds its running number on the disc, modulo 65536, as the left sample and the
// complement as the right, so a reader can tell which sector it got. Sector 1 starts at frame 588
// (0x024C): bytes 4C 02 B3 FD. A shorter `out` gets whole frames only.
void headless_cd_sector(std::int32_t lba, std::span<std::uint8_t> out) {
  const std::uint32_t base = 588u * static_cast<std::uint32_t>(lba);
  const std::size_t frames = std::min<std::size_t>(out.size() / 4, 588);
  for (std::size_t k = 0; k < frames; ++k) {
    const std::uint32_t left = (base + static_cast<std::uint32_t>(k)) & 0xFFFF;
    // Left then right, each 16-bit little-endian: one 32-bit word.
    common::store_le32(out.data() + 4 * k, left | ((left ^ 0xFFFF) << 16));
  }
}

// By default a success that moved no data; `written` is what ioctl turns into the residual count.
struct headless_cd_drive::answer {
  outcome result = outcome::done;
  std::uint8_t key = 0, asc = 0, ascq = 0;
  std::size_t written = 0;

  static answer check(std::uint8_t key, std::uint8_t asc) {
    answer a;
    a.result = outcome::error;
    a.key = key;
    a.asc = asc;
    return a;
  }
  static answer timeout() {
    answer a;
    a.result = outcome::timed_out;
    return a;
  }
};

std::unique_ptr<headless_cd_drive> headless_cd_drive::from_script(std::string_view text, std::string& why) {
  auto d = std::unique_ptr<headless_cd_drive>(new headless_cd_drive());
  std::istringstream lines{std::string(text)};
  std::string line;
  int line_no = 0;
  // Sets the reason and yields the null that from_script returns, so the first bad line drops the
  // whole drive. Blank and comment lines count towards the line number.
  auto fail = [&](const std::string& what) {
    why = std::to_string(line_no) + " 行目: " + what;
    return nullptr;
  };
  while (std::getline(lines, line)) {
    ++line_no;
    // A # cuts the line wherever it stands, even inside a hold path.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    std::vector<long> n;
    // Demands exactly `count` words from `from` on, so a surplus word is an error too. The values
    // are left in n.
    auto numbers = [&](std::size_t from, std::size_t count) {
      if (w.size() != from + count) return false;
      n.assign(count, 0);
      for (std::size_t i = 0; i < count; ++i)
        if (!parse_number(w[from + i], n[i])) return false;
      return true;
    };
    const std::string& op = w[0];
    if (op == "drive") {
      long type = peripheral_cd_rom;
      if (w.size() == 2) {
        if (!numbers(1, 1) || n[0] < 0 || n[0] > 0x1F) return fail("drive の後には装置の種類 0〜31 を書きます");
        type = n[0];
      } else if (w.size() != 1) {
        return fail("drive の後に書けるのは装置の種類ひとつだけです");
      }
      // The order of the drive lines gives the device names: the first becomes /dev/sr0, the next
      // /dev/sr1.
      d->drives_.push_back({static_cast<int>(type)});
    } else if (op == "track") {
      if (!numbers(1, 3) || n[0] < 0 || n[0] > 255 || n[1] < 0 || n[1] > 255 || n[2] < 0 || n[2] > 0xFFFFFF)
        return fail("track の後にはトラック番号、制御バイト、開始セクタを書きます");
      d->tracks_.push_back({static_cast<int>(n[0]), static_cast<std::uint8_t>(n[1]), static_cast<std::int32_t>(n[2])});
    } else if (op == "leadout") {
      if (!numbers(1, 1) || n[0] < 0 || n[0] > 0xFFFFFF) return fail("leadout の後にはセクタ番号を書きます");
      d->leadout_ = static_cast<std::int32_t>(n[0]);
    } else if (op == "toc") {
      // Once set, this outlasts any toc bytes given on other lines, since run tests it first.
      if (w.size() == 2 && w[1] == "fail") {
        d->toc_fails_ = true;
        continue;
      }
      std::string hex;
      // The words are joined before they are paired, so blanks may fall anywhere between digits. A
      // toc line with no digits gives an answer of zero bytes, not the one built from the tracks.
      for (std::size_t i = 1; i < w.size(); ++i) hex += w[i];
      if (hex.size() % 2 != 0 || hex.size() / 2 > toc_allocation)
        return fail("toc の後には 16 進数を 2 桁ずつ、804 バイトまで書きます");
      d->toc_bytes_.clear();
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return fail("toc の後には 16 進数を 2 桁ずつ書きます");
        d->toc_bytes_.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
      }
      d->toc_given_ = true;
    } else if (op == "reads") {
      static const std::pair<std::string_view, unsigned> names[] = {{"readcd-f0", readcd_f0},
                                                                    {"readcd-10", readcd_10},
                                                                    {"modeselect", modeselect},
                                                                    {"modeselect-pages", modeselect_pages},
                                                                    {"read10", read10},
                                                                    {"d8", d8},
                                                                    {"d4", d4},
                                                                    {"d4-ms7", d4_ms7}};
      // Each reads line replaces the set before it; with no words after it, every read command is
      // refused.
      d->families_ = 0;
      for (std::size_t i = 1; i < w.size(); ++i) {
        auto it = std::find_if(std::begin(names), std::end(names), [&](const auto& p) { return p.first == w[i]; });
        if (it == std::end(names)) return fail("知らない読み込み命令の種類です: " + w[i]);
        d->families_ |= it->second;
      }
    } else if (op == "fail") {
      // -1 stands for always, as read_sectors only counts down values above 0. "fail 100 2" fails
      // two reads that cover sector 100 and lets the third through; a count of 0 never fails.
      long lba = 0, times = -1;
      if (w.size() != 3 || !parse_number(w[1], lba) || lba < 0 ||
          (w[2] != "always" && (!parse_number(w[2], times) || times < 0)))
        return fail("fail の後にはセクタ番号と、回数か always を書きます");
      d->fails_.push_back({static_cast<std::int32_t>(lba), times});
    } else if (op == "blank" && w.size() == 1) {
      d->blank_ = true;
    } else if (op == "hang" && w.size() == 1) {
      d->hang_ = true;
    } else if (op == "hold") {
      // The path is the rest of the line, blanks and all.
      const std::size_t from = line.find_first_not_of(" \t", line.find("hold") + 4);
      // The carriage return is trimmed too, so a script with CRLF line ends names the same path.
      // Elsewhere the word splitting already drops it.
      const std::size_t to = line.find_last_not_of(" \t\r");
      if (w.size() < 2 || from == std::string::npos) return fail("hold の後にはファイルのパスを書きます");
      d->hold_ = line.substr(from, to + 1 - from);
    } else {
      return fail("知らない文です: " + op);
    }
  }
  return d;
}

std::unique_ptr<headless_cd_drive> headless_cd_drive::from_file(const std::filesystem::path& file, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = file.string() + ": 読めません";
    return nullptr;
  }
  std::ostringstream s;
  s << in.rdbuf();
  auto d = from_script(s.str(), why);
  // Puts the file name before the line number and reason that from_script gave.
  if (!d) why = file.string() + ": " + why;
  return d;
}

// The functions hold `this`, so the drive must outlive the backend made from it.
backend headless_cd_drive::as_backend() {
  backend b;
  b.list = [this] {
    std::vector<device_info> out;
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      device_info d;
      d.path = "/dev/sr" + std::to_string(i);
      d.number = static_cast<int>(i);
      d.type = drives_[i].type;
      d.host = static_cast<int>(i);
      out.push_back(d);
    }
    return out;
  };
  // The descriptor is the drive's index plus one: /dev/sr0 opens as 1, and 0 is never valid.
  // Opening twice gives the same number, and close has nothing to release.
  b.open = [this](const std::string& path, int) {
    for (std::size_t i = 0; i < drives_.size(); ++i)
      if (path == "/dev/sr" + std::to_string(i)) return static_cast<int>(i) + 1;
    errno = ENOENT;
    return -1;
  };
  b.close = [](int) {};
  b.ioctl = [this](int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); };
  return b;
}

// Returns -1 with errno only for a bad descriptor or a malformed request, and those are not
// logged. A command that the drive refuses still returns 0, as SG_IO does, with the failure in the
// header.
int headless_cd_drive::ioctl(int fd, unsigned long request, void* arg) {
  if (fd < 1 || static_cast<std::size_t>(fd) > drives_.size()) {
    errno = EBADF;
    return -1;
  }
  auto* h = static_cast<sg_io_hdr_t*>(arg);
  if (request != SG_IO || !h || h->interface_id != 'S' || !h->cmdp || h->cmd_len == 0) {
    errno = EINVAL;
    return -1;
  }
  std::span<const std::uint8_t> cdb(h->cmdp, h->cmd_len);
  std::span<std::uint8_t> data;
  // Stays empty when the direction is none, even if the caller passed a buffer.
  if (h->dxfer_direction != SG_DXFER_NONE && h->dxferp && h->dxfer_len > 0)
    data = std::span<std::uint8_t>(static_cast<std::uint8_t*>(h->dxferp), h->dxfer_len);

  headless_cd_command entry;
  entry.cdb.assign(cdb.begin(), cdb.end());
  if (h->dxfer_direction == SG_DXFER_TO_DEV) entry.data_out.assign(data.begin(), data.end());

  const answer a = run(cdb, h->dxfer_direction, data);

  h->status = 0;
  h->masked_status = 0;
  h->host_status = 0;
  h->driver_status = 0;
  h->sb_len_wr = 0;
  h->info = SG_INFO_OK;
  // What was asked for less what was written: a table of contents of 28 bytes read into an
  // 804-byte buffer leaves 776.
  h->resid = static_cast<int>(data.size() - std::min(data.size(), a.written));
  if (a.result == outcome::timed_out) {
    h->host_status = did_time_out;
    h->info = SG_INFO_CHECK;
  } else if (a.result == outcome::error) {
    h->status = status_check_condition;
    // The masked form drops the lowest bit, so 0x02 becomes 1.
    h->masked_status = status_check_condition >> 1;
    h->info = SG_INFO_CHECK;
    std::uint8_t sense[14] = {};
    sense[0] = 0x70;
    sense[2] = a.key;
    sense[7] = 10;
    sense[12] = a.asc;
    sense[13] = a.ascq;
    // Cut to the room the caller gave; sb_len_wr tells how many bytes were copied, 0 without a
    // buffer.
    const std::size_t n = std::min<std::size_t>(h->mx_sb_len, sizeof sense);
    if (h->sbp) std::copy(sense, sense + n, h->sbp);
    h->sb_len_wr = static_cast<unsigned char>(h->sbp ? n : 0);
  }
  entry.result = a.result;
  log_.push_back(std::move(entry));
  return 0;
}

// Checks the shape of a command first, then whether the script turned its kind on, and only then
// acts. cdb[0] can be read because ioctl refuses an empty command.
headless_cd_drive::answer headless_cd_drive::run(std::span<const std::uint8_t> cdb, int dir,
                                                 std::span<std::uint8_t> data) {
  const answer bad_field = answer::check(key_illegal_request, asc_invalid_field);
  const answer unknown = answer::check(key_illegal_request, asc_invalid_opcode);
  switch (cdb[0]) {
    case 0x43: {  // READ TOC, format 0
      if (cdb.size() != 10 || (cdb[1] & ~0x02) != 0 || !zero_at(cdb, {2, 3, 4, 5, 6, 9}) || dir != SG_DXFER_FROM_DEV)
        return bad_field;
      if (toc_fails_) return answer::check(key_medium_error, asc_toc_unreadable);
      const std::size_t allocation = common::read_be16(&cdb[7]);
      const std::vector<std::uint8_t> bytes = toc_given_ ? toc_bytes_ : toc_answer();
      // The smallest of three limits: the length named in the command, the caller's buffer and the
      // bytes there are.
      const std::size_t n = std::min({allocation, data.size(), bytes.size()});
      std::copy_n(bytes.begin(), n, data.begin());
      answer a;
      a.written = n;
      return a;
    }
    case 0xBE: {  // READ CD
      if (cdb.size() != 12 || !zero_at(cdb, {1, 2, 6, 7, 10, 11}) || (cdb[9] != 0x10 && cdb[9] != 0xF0) ||
          dir != SG_DXFER_FROM_DEV)
        return bad_field;
      // A bad field, not an unknown opcode: the drive knows READ CD and only refuses this value of
      // byte 9.
      if (!(families_ & (cdb[9] == 0xF0 ? readcd_f0 : readcd_10))) return bad_field;
      return read_sectors(lba_of(cdb), cdb[8], false, data);
    }
    case 0x28: {  // READ(10) at the block length set
      if (cdb.size() != 10 || !zero_at(cdb, {1, 2, 6, 7, 9}) || dir != SG_DXFER_FROM_DEV) return bad_field;
      if (!(families_ & read10)) return unknown;
      // Byte 8 alone is the count, at most 255, since byte 7 had to be zero. `true` makes the read
      // depend on a block length of 2352 set earlier by MODE SELECT.
      return read_sectors(lba_of(cdb), cdb[8], true, data);
    }
    case 0xD8: {
      if (cdb.size() != 12 || !zero_at(cdb, {1, 2, 6, 7, 8, 10, 11}) || dir != SG_DXFER_FROM_DEV) return bad_field;
      if (!(families_ & d8)) return unknown;
      // The buffer must match the count exactly here, while read_sectors by itself would take a
      // larger one.
      if (data.size() != std::size_t(cdb[9]) * cd_frame_bytes) return bad_field;
      return read_sectors(lba_of(cdb), cdb[9], false, data);
    }
    case 0xD4: {
      if (cdb.size() != 10 || !zero_at(cdb, {1, 2, 6, 7, 9}) || dir != SG_DXFER_FROM_DEV) return bad_field;
      // Works outright with d4, but with d4_ms7 only after a MODE SELECT has set type7_selected_.
      if (!(families_ & d4) && !((families_ & d4_ms7) && type7_selected_)) return unknown;
      return read_sectors(lba_of(cdb), cdb[8], false, data);
    }
    case 0x4B:  // PAUSE/RESUME: pause only
      if (cdb.size() != 10 || !zero_at(cdb, {1, 2, 3, 4, 5, 6, 7, 8, 9}) || dir != SG_DXFER_NONE) return bad_field;
      return {};
    case 0x15: {  // MODE SELECT(6)
      if (cdb.size() != 6 || (cdb[1] != 0 && cdb[1] != 0x10) || !zero_at(cdb, {2, 3, 5}) || dir != SG_DXFER_TO_DEV ||
          data.size() != cdb[4])
        return bad_field;
      // Picks the kinds that may accept this form. With 0x10 in byte 1, an 8-byte list passes if
      // either modeselect_pages or d4_ms7 is on; any other length needs modeselect_pages.
      unsigned fam = modeselect;
      if (cdb[1] == 0x10) fam = cdb[4] == 8 ? (modeselect_pages | d4_ms7) : modeselect_pages;
      if (!(families_ & fam)) return unknown;
      return mode_select(cdb, data, fam);
    }
    default:
      return unknown;
  }
}

// The list opens with a 4-byte header whose last byte gives the descriptor's length, 0 or 8. A
// list that fails a check changes no state.
headless_cd_drive::answer headless_cd_drive::mode_select(std::span<const std::uint8_t> cdb,
                                                         std::span<std::uint8_t> data, unsigned fam) {
  if (data.size() < 4) return answer::check(key_illegal_request, asc_parameter_list);
  const std::size_t descriptor = data[3];
  if (descriptor != 0 && descriptor != 8) return answer::check(key_illegal_request, asc_parameter_list);
  if (4 + descriptor > data.size()) return answer::check(key_illegal_request, asc_parameter_list);
  if (descriptor == 8) {
    // The length check above ensures at least 12 bytes here, so data[11] exists. Bytes 00 09 30
    // make 2352.
    const std::uint32_t length = (std::uint32_t(data[9]) << 16) | (std::uint32_t(data[10]) << 8) | data[11];
    if (length != 2048 && length != 2352) return answer::check(key_illegal_request, asc_parameter_list);
    // Holds for later reads on every drive of the script; setting 2048 again makes READ(10) fail.
    block_length_ = length;
  } else if ((fam & d4_ms7) && cdb[1] == 0x10) {
    // Also set when only modeselect_pages is on, but run still asks for d4_ms7 before it lets 0xD4
    // through.
    type7_selected_ = true;
  }
  return {};
}

// The order of the checks decides which error is seen, and a fail count is spent only by a read
// that passed all the checks before it.
headless_cd_drive::answer headless_cd_drive::read_sectors(std::int32_t lba, int count, bool needs_2352,
                                                          std::span<std::uint8_t> data) {
  // A drive that stalls for as long as the one holding the file wants.
  for (std::error_code ec; !hold_.empty() && std::filesystem::exists(hold_, ec);)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (hang_) return answer::timeout();
  // Added in 64 bits so that a large address cannot overflow. With a lead-out at 1000, one sector
  // at 999 passes and two do not.
  if (lba < 0 || std::int64_t(lba) + count > leadout_) return answer::check(key_illegal_request, asc_lba_out_of_range);
  if (needs_2352 && block_length_ != cd_frame_bytes) return answer::check(key_illegal_request, asc_illegal_mode);
  const std::size_t bytes = std::size_t(count) * cd_frame_bytes;
  if (data.size() < bytes) return answer::check(key_illegal_request, asc_invalid_field);
  for (failing& f : fails_) {
    // A read of 10 sectors at 100 covers 100 to 109. The first entry in that range with failures
    // left fails the whole read, with nothing written, and only that entry counts down.
    if (f.lba < lba || f.lba >= lba + count || f.times == 0) continue;
    if (f.times > 0) --f.times;
    return answer::check(key_medium_error, asc_unrecovered_read);
  }
  answer a;
  // Reports success with nothing written: the buffer keeps its old contents and ioctl gives its
  // full size as the residual.
  if (blank_) return a;
  for (int i = 0; i < count; ++i)
    headless_cd_sector(lba + i, data.subspan(std::size_t(i) * cd_frame_bytes, cd_frame_bytes));
  a.written = bytes;
  return a;
}

// Builds a 4-byte header, then 8 bytes for each track in script order and 8 for the lead-out.
// Without tracks, the first and last numbers stay 0 and only the lead-out follows.
std::vector<std::uint8_t> headless_cd_drive::toc_answer() const {
  std::vector<std::uint8_t> out(4, 0);
  int first = 0, last = 0;
  std::uint8_t last_control = 0x10;
  auto put = [&](std::uint8_t control, std::uint8_t number, std::int32_t start) {
    std::uint8_t d[8] = {0, control, number, 0};
    common::store_be32(d + 4, static_cast<std::uint32_t>(start));
    out.insert(out.end(), d, d + 8);
  };
  for (const track& t : tracks_) {
    // First and last are the lowest and highest numbers, so the track lines may come in any order.
    if (first == 0 || t.number < first) first = t.number;
    if (t.number > last) {
      last = t.number;
      last_control = t.control;
    }
    put(t.control, static_cast<std::uint8_t>(t.number), t.start);
  }
  // The lead-out carries the control byte of the highest-numbered track, so it must be put after
  // the loop.
  put(last_control, toc_leadout_track, leadout_);
  // The length leaves out its own two bytes: two tracks make 4 + 3 × 8 = 28 bytes, and 26 is
  // stored.
  const std::size_t length = out.size() - 2;
  common::store_be16(out.data(), static_cast<std::uint16_t>(length));
  out[2] = static_cast<std::uint8_t>(first);
  out[3] = static_cast<std::uint8_t>(last);
  return out;
}

}  // namespace platform::scsi
