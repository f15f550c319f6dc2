/*
 * Builds small archives in memory from a list of members. Apart from the patisserie pair, a writer
 * makes one pass that adds up sizes to fill a table of offsets and a later pass that appends the
 * bytes, so both must keep the list's order. Some tables count offsets from the start of the file,
 * others from the start of the data. The patisserie pair has no offsets: sizes stand before the
 * members and the names go into a second file.
 */
#include "tests/support/plain_archive_writers.h"

#include <stdexcept>

#include "tests/support/byte_writer.h"

namespace test_support {

namespace {

// Throws instead of cutting off high bits, which would leave a wrong offset or size in the table.
std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

void append_members(byte_writer& w, const std::vector<archive_entry>& members) {
  for (const auto& m : members) w.bytes(m.bytes);
}

}  // namespace

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> gift_pak(const std::vector<archive_entry>& members) {
  byte_writer w;
  // The count is one more than the members because the 64-byte header fills a slot as long as a
  // table entry: two members give 3, and the data starts at 3 * 64 = 192. Offsets count from
  // there.
  w.fill(56).le32(u32(members.size() + 1)).fill(4);
  std::size_t offset = 0;
  for (const auto& m : members) {
    w.fixed_name(m.name, 48).fill(4).le32(u32(offset)).le32(u32(m.bytes.size())).fill(4);
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> unison_shift_vct(const std::vector<archive_entry>& members, bool voice) {
  byte_writer w;
  // The count takes the last four bytes of the head in both forms. Offsets count from the start of
  // the file: two members without voice put the first at 8 + 2 * 32 = 72.
  const std::size_t head = voice ? 20 : 8;
  w.fill(head - 4).le32(u32(members.size()));
  std::size_t offset = head + 32 * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, 24).le32(u32(offset)).le32(u32(m.bytes.size()));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> circus_voice_dat(const std::vector<archive_entry>& members, std::size_t name_width) {
  byte_writer w;
  w.le32(u32(members.size()));
  // The table holds offsets from the start of the file but no sizes, so a member's end shows only
  // in the next offset or the end of the file.
  std::size_t offset = 4 + (name_width + 4) * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, name_width).le32(u32(offset));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> witch_arc(const std::vector<archive_entry>& members, std::size_t leading_nuls) {
  constexpr std::size_t index_end = 9'084, closing_name = 5;
  std::size_t index = 16;
  for (const auto& m : members) {
    if (m.name.size() < 5) throw std::invalid_argument("witch names have five characters or more");
    // Two numbers and 32 filler bytes make 40, then come the leading NULs, the name and its
    // closing NUL. The sum must match what the second loop writes.
    index += 40 + leading_nuls + m.name.size() + 1;
  }
  // Room for the closing entry is checked here, since the unsigned padding length worked out below
  // would wrap round if the index were too long.
  if (index + 40 + closing_name + 1 > index_end) throw std::length_error("witch index too long");
  byte_writer w;
  w.fill(16, 0xEE);
  std::size_t offset = index_end;
  for (const auto& m : members) {
    w.fill(32, 0xAA).le32(u32(m.bytes.size())).le32(u32(offset)).fill(leading_nuls).zname(m.name);
    offset += m.bytes.size();
  }
  // The closing entry: padding NULs count as nothing before its name, which ends at 9,084.
  w.fill(32, 0xAA).le32(0).le32(0);
  // With no members 56 bytes are written so far, so 9,084 - 56 - 6 = 9,022 fillers put the end of
  // "CLOSE" and its NUL exactly at the data's start.
  w.fill(index_end - w.size() - closing_name - 1).zname("CLOSE");
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> libido_bid(const std::vector<archive_entry>& members) {
  byte_writer w;
  // The base is stored in the header and the entries' offsets count from it, so the first member
  // has offset 0.
  const std::size_t base = 8 + 24 * members.size();
  w.le32(u32(base)).fill(4);
  std::size_t offset = 0;
  for (const auto& m : members) {
    w.fixed_name(m.name, 16).le32(u32(offset)).le32(u32(m.bytes.size()));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> august_nsa(const std::vector<archive_entry>& members, bool hanihani) {
  const std::size_t lead = hanihani ? 2 : 1;
  std::size_t base = hanihani ? 8 : 7;
  // An entry is the name with its NUL, one byte, and three 4-byte fields. The base has to be known
  // before the table is written, as it stands in front of it.
  for (const auto& m : members) base += m.name.size() + 1 + 1 + 12;
  byte_writer w;
  if (hanihani)
    w.be32(u32(members.size()));
  else
    w.u8(static_cast<std::uint8_t>(members.size() >> 16)).be16(static_cast<std::uint16_t>(members.size()));
  w.be32(u32(base));
  std::size_t offset = 0;
  for (const auto& m : members) {
    if (m.bytes.empty()) throw std::invalid_argument("august members are one byte or more");
    // The size is stored less one, which is why an empty member is refused: 0 - 1 would wrap. The
    // offset points at the lead bytes, so with a lead of 1, members of 3 and 5 bytes get offsets 0
    // and 4 and sizes 2 and 4.
    w.zname(m.name).u8(0).be32(u32(offset)).be32(u32(m.bytes.size() - 1)).fill(4);
    offset += lead + m.bytes.size();
  }
  for (const auto& m : members) w.fill(lead, 0x77).bytes(m.bytes);
  return w.take();
}

patisserie_pair patisserie_lst_bin(const std::vector<archive_entry>& members, bool end_last_line) {
  patisserie_pair p;
  std::string lst;
  for (std::size_t i = 0; i < members.size(); ++i) {
    lst += members[i].name;
    if (i + 1 < members.size() || end_last_line) lst += "\r\n";
  }
  p.lst = bytes_of(lst);
  byte_writer w;
  w.fill(12).le32(16);
  // Names and data are matched by order alone. A member's bytes follow 11 bytes of its own: four
  // fillers, the size and three more fillers.
  for (const auto& m : members) w.fill(4, 0x11).le32(u32(m.bytes.size())).fill(3, 0x22).bytes(m.bytes);
  p.bin = w.take();
  return p;
}

std::vector<std::uint8_t> ryokucha_uni(const std::vector<archive_entry>& members) {
  byte_writer w;
  w.fill(12).le32(u32(members.size()));
  std::size_t offset = 16 + 268 * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, 256).le32(u32(offset)).le32(u32(m.bytes.size())).fill(4);
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> xuse_aif(const std::vector<std::vector<std::uint8_t>>& members) {
  byte_writer w;
  // No count is written in this format; the first offset equals the table's length, 64 for two
  // members. An empty list has no such offset and gives eight filler bytes.
  if (members.empty()) return w.fill(8).take();
  std::size_t offset = 32 * members.size();
  for (const auto& m : members) {
    w.fill(4).le32(u32(offset)).le32(u32(m.size())).fill(20);
    offset += m.size();
  }
  for (const auto& m : members) w.bytes(m);
  return w.take();
}

std::vector<std::uint8_t> xuse_sound(const std::vector<std::vector<std::uint8_t>>& members) {
  byte_writer w;
  // The extra 16 bytes are the blank entry that ends the table. Size comes before offset here, the
  // reverse of xuse_aif.
  std::size_t offset = 16 * (members.size() + 1);
  for (const auto& m : members) {
    if (m.empty()) throw std::invalid_argument("a size of 0 ends the table");
    w.fill(4).le32(u32(m.size())).le32(u32(offset)).fill(4);
    offset += m.size();
  }
  w.fill(16);
  for (const auto& m : members) w.bytes(m);
  return w.take();
}

}  // namespace test_support
