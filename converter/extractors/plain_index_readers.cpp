// The index readers of the plain index-table archives. Every count is checked
// against the bytes that could hold it before anything is reserved, and every
// walk ends at the end of the data.
#include <algorithm>
#include <array>
#include <limits>

#include "converter/extractors/plain_index_archives.h"

namespace qm {

namespace {

// Parses archive indexes into member lists that give a start, an end and, where the index holds
// one, a name. Formats that state a count pass it through require_table before reserving, so a
// damaged count ends in format_error and not in a huge allocation. The others walk entries until a
// closing mark, the data base or the end of the bytes. No state is kept between calls. The
// patisserie format takes two calls: the names first, because their number bounds the walk over
// the records.
[[noreturn]] void bad_index(const std::string& what) { throw format_error(what); }

// `count` entries of `width` bytes from `at` must lie inside the file.
void require_table(const byte_reader& r, std::uint64_t at, std::uint64_t count, std::uint64_t width) {
  // The limit is divided, not the count multiplied, so a huge count cannot wrap around and pass
  // the second test. A width of 0 skips the division.
  if (width != 0 && count > (std::numeric_limits<std::uint64_t>::max() - at) / width)
    bad_index("entry count too large");
  if (!r.holds(at, count * width)) bad_index("entry count " + std::to_string(count) + " past the end");
}

}  // namespace

std::vector<indexed_member> read_gift_index(byte_reader r) {
  constexpr std::uint64_t record = 64;
  // The count sits inside record 0, so N also counts the head: N = 3 means two members, at 64 and
  // 128, with data from 192.
  r.seek(56);
  const std::uint64_t n = r.le32();
  std::vector<indexed_member> members;
  if (n <= 1) return members;  // record 0 is the head itself
  require_table(r, 0, n, record);
  members.reserve(n - 1);
  const std::uint64_t data = n * record;
  for (std::uint64_t i = 1; i < n; ++i) {
    // The fields read take 60 of the 64 bytes, so the next record has to be reached by a seek.
    r.seek(i * record);
    indexed_member m;
    m.name = r.fixed_name(48);
    r.skip(4);
    const std::uint64_t offset = r.le32();
    const std::uint64_t size = r.le32();
    // Stored offsets count from the end of the record table: with N = 3, an offset of 16 starts
    // the member at 192 + 16 = 208.
    m.start = data + offset;
    m.end = m.start + size;
    members.push_back(std::move(m));
  }
  return members;
}

std::string unison_shift_member_name(std::span<const std::uint8_t> field) {
  // The name ends at the first NUL, or fills the whole field if there is none.
  std::size_t length = 0;
  while (length < field.size() && field[length] != 0) ++length;
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    if (field[i] != ' ') name += static_cast<char>(field[i]);
    // The dot's place is counted in stored characters, blanks included, and this test runs even
    // when the character itself was dropped. "se01 ogg" has length 8, so the dot follows index 3
    // and the blank at 4 vanishes: "se01.ogg". Names under five characters get no dot, and the
    // length test also keeps the unsigned subtraction from wrapping.
    if (length >= 5 && i == length - 5) name += '.';
  }
  return name;
}

std::vector<indexed_member> read_unison_shift_index(byte_reader r, unison_shift_layout layout) {
  constexpr std::uint64_t entry = 32;
  r.seek(layout.count_at);
  const std::uint64_t count = r.le32();
  require_table(r, layout.entries_at, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  r.seek(layout.entries_at);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    // The 24 name bytes and two 32-bit numbers make up the 32-byte entry, so the loop needs no
    // seek.
    m.name = unison_shift_member_name(r.bytes(24));
    m.start = r.le32();
    m.end = m.start + r.le32();
    members.push_back(std::move(m));
  }
  return members;
}

// The width cannot be told from the archive, so the command chooses it. The 0 for other commands
// makes read_circus_voice_index throw.
std::size_t circus_name_width(int command) {
  switch (command) {
    case 40103:
      return 36;
    case 40105:
      return 48;
    default:
      return 0;
  }
}

std::vector<indexed_member> read_circus_voice_index(byte_reader r, std::size_t name_width) {
  if (name_width == 0) bad_index("no name width");
  r.seek(0);
  const std::uint64_t count = r.le32();
  // An entry is the name field plus a 4-byte offset, so a width of 36 gives 40-byte entries.
  require_table(r, 4, count, name_width + 4);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.fixed_name(name_width);
    m.start = r.le32();
    members.push_back(std::move(m));
  }
  // Ends need a second pass, because an entry stores only its own start. Offsets 100 and 250 in a
  // 400-byte file give the ranges 100 to 250 and 250 to 400.
  for (std::size_t i = 0; i < members.size(); ++i)
    members[i].end = i + 1 < members.size() ? members[i + 1].start : r.size();
  return members;
}

std::vector<indexed_member> read_witch_index(byte_reader r) {
  std::vector<indexed_member> members;
  // A file too short to reach the first entry gives an empty list, not an error.
  if (r.size() < 16) return members;
  r.seek(16);
  for (;;) {
    // 40 bytes are the fixed part: 32 skipped, then size and offset. The name after it varies in
    // length, so entries can only be found by walking them in order.
    if (r.remaining() < 40) break;
    r.skip(32);
    const std::uint64_t size = r.le32();
    const std::uint64_t offset = r.le32();
    indexed_member m;
    m.start = offset;
    m.end = offset + size;
    // NULs before the fifth character are padding; the first one after ends the name.
    bool ended = false;
    while (!r.at_end()) {
      const std::uint8_t c = r.u8();
      if (c == 0) {
        // A NUL is passed over until five characters are gathered, even between letters: a, b,
        // NUL, c, d, e, NUL reads as "abcde".
        if (m.name.size() < 5) continue;
        ended = true;
        break;
      }
      m.name += static_cast<char>(c);
    }
    if (!ended) break;  // the data ran out inside the name
    // Tested after the name's NUL is consumed, so an entry that starts before the limit but ends
    // at or beyond it is dropped too.
    if (r.position() >= witch_index_end) break;  // the table's closing entry
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<indexed_member> read_libido_index(byte_reader r) {
  constexpr std::uint64_t entry = 24;
  r.seek(0);
  const std::uint64_t base = r.le32();
  r.skip(4);
  if (base > r.size()) bad_index("data base past the end");
  std::vector<indexed_member> members;
  // The walk ends once it reaches the data base, at the latest at the end of the data.
  do {
    // One entry is tried before the base is looked at, so even a base of 8 or less yields a member
    // if 24 bytes remain. A base of 56 gives two entries, at 8 and 32.
    if (r.remaining() < entry) break;
    indexed_member m;
    m.name = r.fixed_name(16);
    const std::uint64_t offset = r.le32();
    const std::uint64_t size = r.le32();
    m.start = base + offset;
    m.end = m.start + size;
    members.push_back(std::move(m));
  } while (r.position() < base);
  return members;
}

std::vector<indexed_member> read_august_index(byte_reader r, august_layout layout) {
  // The smallest entry: an empty name's NUL, one byte, three 32-bit fields.
  constexpr std::uint64_t smallest_entry = 1 + 1 + 12;
  r.seek(0);
  std::uint64_t count = 0;
  // Builds the big-endian count a byte at a time, since it may be three bytes wide: 00 01 02 gives
  // 258.
  for (std::size_t i = 0; i < layout.count_bytes; ++i) count = count << 8 | r.u8();
  const std::uint64_t base = r.be32();
  // Names vary in length, so this is only a lower bound on the table's size; it keeps the reserve
  // in proportion to the file.
  require_table(r, r.position(), count, smallest_entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.name_to_zero(r.remaining());
    r.skip(1);
    const std::uint64_t offset = r.be32();
    const std::uint64_t size = r.be32();
    r.skip(4);
    // With base 1000, offset 20, stored size 99 and a skip of 1, the member runs from 1021 to
    // 1121, which is 100 bytes.
    m.start = base + offset + layout.start_skip;
    m.end = m.start + size + 1;
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<std::string> read_patisserie_names(std::span<const std::uint8_t> lst) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin < lst.size()) {
    std::size_t end = begin;
    while (end < lst.size() && lst[end] != '\n') ++end;
    std::size_t cut = end;
    if (cut > begin && lst[cut - 1] == '\r') --cut;
    if (cut > begin) names.emplace_back(reinterpret_cast<const char*>(lst.data()) + begin, cut - begin);
    // Steps over the line feed. A last line without one puts begin past the size, which ends the
    // loop after its name was kept.
    begin = end + 1;
  }
  return names;
}

// Records form a chain: the next one starts where this one's data ends, so none can be found
// without the sizes before it. A record at 100 with size 50 has its data from 111 to 161, and the
// next record is at 161. Even a size of 0 moves on by the 11-byte head.
std::vector<indexed_member> read_patisserie_records(byte_reader bin, std::size_t names) {
  constexpr std::uint64_t head = 11;
  bin.seek(12);
  std::uint64_t pos = bin.le32();
  std::vector<indexed_member> members;
  for (std::size_t i = 0; i < names; ++i) {
    if (!bin.holds(pos, head)) break;  // no record left
    bin.seek(pos + 4);
    indexed_member m;
    m.start = pos + head;
    m.end = m.start + bin.le32();
    members.push_back(m);
    // The overrunning record has already been added, so the caller still sees it as the last one.
    if (m.end > bin.size()) break;  // this record runs past the file: nothing follows it
    pos = m.end;
  }
  return members;
}

std::vector<indexed_member> read_ryokucha_index(byte_reader r) {
  constexpr std::uint64_t entry = 268;
  r.seek(12);
  const std::uint64_t count = r.le32();
  // The count was read from 12, so the reader already stands at 16, where the table begins.
  require_table(r, 16, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.fixed_name(256);
    m.start = r.le32();
    m.end = m.start + r.le32();
    r.skip(4);
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<indexed_member> read_xuse_cg_index(byte_reader r) {
  constexpr std::uint64_t entry = 32;
  r.seek(4);
  // The number at 4 is also the start field of entry 0, so the table is taken to fill the space
  // before the first member: 320 gives ten entries.
  const std::uint64_t count = r.le32() / entry;
  require_table(r, 0, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  r.seek(0);
  for (std::uint64_t i = 0; i < count; ++i) {
    r.skip(4);
    indexed_member m;
    m.start = r.le32();
    m.end = m.start + r.le32();
    r.skip(20);
    members.push_back(m);
  }
  return members;
}

std::vector<indexed_member> read_xuse_sound_index(byte_reader r) {
  constexpr std::uint64_t entry = 16;
  std::vector<indexed_member> members;
  // The table cannot reach into the members it lists: a walk that would is over.
  std::uint64_t first_data = r.size();
  r.seek(0);
  // first_data shrinks as offsets are read. If the lowest is 64, the walk stops after the entries
  // at 0, 16, 32 and 48, even without a closing entry; the last one is then dropped, leaving three
  // members.
  while (r.remaining() >= entry && r.position() + entry <= first_data) {
    r.skip(4);
    const std::uint64_t size = r.le32();
    const std::uint64_t offset = r.le32();
    r.skip(4);
    if (size == 0) break;
    // An offset below 16 would point into the first entry and end the walk at once, so it does not
    // move the limit.
    if (offset >= entry) first_data = std::min(first_data, offset);
    indexed_member m;
    m.start = offset;
    m.end = offset + size;
    members.push_back(m);
  }
  // The last entry before the closing one is no member.
  if (!members.empty()) members.pop_back();
  return members;
}

std::span<const std::string_view> xuse_music_titles() {
  // Static storage keeps the returned span valid after the call. Titles are matched by position,
  // so inserting or reordering one renames the tracks after it.
  static constexpr std::array<std::string_view, 26> titles = {
      "まりっじ",
      "Bright spring",
      "Let's get summer!",
      "コスモスの咲く頃に",
      "Winter Story ～伝わる想い～",
      "Colorful Life",
      "心をよせて・・・",
      "らっぴんぐは～と",
      "In or Out？",
      "Love me？",
      "Capricious Cat",
      "Love acutually",
      "Purefull",
      "夜におぼれて",
      "螺旋",
      "Endress Night",
      "Into the dream",
      "吐息",
      "恋をしようよ～fragrance～",
      "まりっじ～ピアノバージョン～",
      "まりっじ～おちゃめLOVE～",
      "春日和",
      "光の色彩",
      "風にのって……",
      "恋をしようよ",
      "非公開BGM",
  };
  return titles;
}

}  // namespace qm
