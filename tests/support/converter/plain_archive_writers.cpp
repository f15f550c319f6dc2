/*
 * Lays each archive out in one forward pass: the size of the index is worked out from the member
 * list first, so every stored offset is known before any member byte is written. A running offset
 * grows by each member's size as the entries go out, and the members then follow in the same order
 * with nothing between them but what the format stores there. The two walks over the list must
 * therefore stay in step. Some formats count offsets from the start of the file, others from the
 * end of the index, which shows in whether the running offset starts at the index size or at 0.
 */
#include "tests/support/converter/plain_archive_writers.h"

#include "converter/extractors/august_nsa_archives_format.h"
#include "converter/extractors/circus_archive_format.h"
#include "converter/extractors/gift_archive_format.h"
#include "converter/extractors/libido_archive_format.h"
#include "converter/extractors/patisserie_lst_archive_format.h"
#include "converter/extractors/ryokucha_archive_format.h"
#include "converter/extractors/unison_archives_format.h"
#include "converter/extractors/witch_archive_format.h"
#include "converter/extractors/xuse_archives_format.h"
#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace {

// Throws rather than wrapping: 0xFFFFFFFF still passes, one more does not.
std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("fixture too large");
  return static_cast<std::uint32_t>(v);
}

// No padding goes between members; the running offsets in the index count on that.
void append_members(byte_writer& w, const std::vector<archive_entry>& members) {
  for (const auto& m : members) w.bytes(m.bytes);
}

}  // namespace

// Copies the characters alone, with no ending NUL.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> gift_pak(const std::vector<archive_entry>& members) {
  namespace f = qm::gift_archive_format;
  byte_writer w;
  // The header takes up record 0, so the stored count is one more than the members: two members
  // store 3. The last fill completes that record, which puts member 1 at 64.
  w.fill(f::count_at).le32(u32(members.size() + 1)).fill(f::record - f::count_at - 4);
  std::size_t offset = 0;
  for (const auto& m : members) {
    // Offsets count from the end of the index, so members of 3 and 5 bytes get 0 and 3.
    w.fixed_name(m.name, f::name).fill(f::offset_at - f::name).le32(u32(offset)).le32(u32(m.bytes.size()));
    w.fill(f::record - f::size_at - 4);
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> unison_shift_vct(const std::vector<archive_entry>& members, bool voice) {
  const qm::unison_archives_format::unison_shift_layout layout =
      voice ? qm::unison_archives_format::unison_shift_voice : qm::unison_archives_format::unison_shift_bgm_se;
  byte_writer w;
  w.fill(layout.count_at).le32(u32(members.size())).fill(layout.entries_at - layout.count_at - 4);
  // Offsets here count from the start of the file. Two BGM members give 8 + 2 * 32 = 72 for the
  // first one.
  std::size_t offset = layout.entries_at + qm::unison_archives_format::entry * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, qm::unison_archives_format::name).le32(u32(offset)).le32(u32(m.bytes.size()));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> circus_voice_dat(const std::vector<archive_entry>& members, std::size_t name_width) {
  namespace f = qm::circus_archive_format;
  byte_writer w;
  w.fill(f::count_at).le32(u32(members.size())).fill(f::entries_at - f::count_at - 4);
  // The entry width depends on the caller's name field: three members with 20-byte names put the
  // first at 4 + 24 * 3 = 76. An entry holds no size, just the offset.
  std::size_t offset = f::entries_at + (name_width + f::offset_field) * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, name_width).le32(u32(offset));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> witch_arc(const std::vector<archive_entry>& members, std::size_t leading_nuls) {
  namespace f = qm::witch_archive_format;
  constexpr std::size_t index_end = f::index_end, closing_name = f::shortest_name;
  // Measures the index before writing. A name of 8 characters without leading NULs takes 40 + 8 +
  // 1 = 49 bytes.
  std::size_t index = f::entries_at;
  for (const auto& m : members) {
    if (m.name.size() < f::shortest_name) throw std::invalid_argument("witch names have five characters or more");
    index += f::fixed_part + leading_nuls + m.name.size() + 1;
  }
  // The closing entry has to fit as well; past this limit the fill before its name would be a
  // negative count, which wraps in std::size_t.
  if (index + f::fixed_part + closing_name + 1 > index_end) throw std::length_error("witch index too long");
  byte_writer w;
  w.fill(f::entries_at, 0xEE);
  // Members start at the fixed end of the index, however few entries there are.
  std::size_t offset = index_end;
  for (const auto& m : members) {
    w.fill(f::filler, 0xAA).le32(u32(m.bytes.size())).le32(u32(offset)).fill(leading_nuls).zname(m.name);
    offset += m.bytes.size();
  }
  // The closing entry: padding NULs count as nothing before its name, which ends at the index's end.
  w.fill(f::filler, 0xAA).le32(0).le32(0);
  // Takes up all the room but the five letters and their NUL, so the writer stands exactly at
  // index_end, where the first stored offset points.
  w.fill(index_end - w.size() - closing_name - 1).zname("CLOSE");
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> libido_bid(const std::vector<archive_entry>& members) {
  namespace f = qm::libido_archive_format;
  byte_writer w;
  // Stored at the front as the data base, 8 + 24 * 2 = 56 for two members; entry offsets are
  // relative to it and start at 0.
  const std::size_t base = f::entries_at + f::entry * members.size();
  w.fill(f::base_at).le32(u32(base)).fill(f::entries_at - f::base_at - 4);
  std::size_t offset = 0;
  for (const auto& m : members) {
    w.fixed_name(m.name, f::name).le32(u32(offset)).le32(u32(m.bytes.size()));
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> august_nsa(const std::vector<archive_entry>& members, bool hanihani) {
  const qm::august_nsa_archives_format::august_layout layout =
      hanihani ? qm::august_nsa_archives_format::august_hanihani
               : qm::august_nsa_archives_format::august_princess_holiday;
  const std::size_t lead = layout.start_skip;
  // Names vary in length, so the base is summed entry by entry. The entry_fields constant has to
  // match the 13 bytes written after each name's NUL.
  std::size_t base = layout.count_bytes + 4;
  for (const auto& m : members) base += m.name.size() + 1 + qm::august_nsa_archives_format::entry_fields;
  byte_writer w;
  // The count is four bytes in one layout and three in the other, high byte first: 70000 goes out
  // as 01 11 70. Its width has to agree with count_bytes, which the base was built from.
  if (hanihani)
    w.be32(u32(members.size()));
  else
    w.u8(static_cast<std::uint8_t>(members.size() >> 16)).be16(static_cast<std::uint16_t>(members.size()));
  w.be32(u32(base));
  std::size_t offset = 0;
  for (const auto& m : members) {
    // Must come before the subtraction below, where a size of 0 would wrap. A 10-byte member is
    // stored as 9.
    if (m.bytes.empty()) throw std::invalid_argument("august members are one byte or more");
    w.zname(m.name)
        .u8(0)
        .be32(u32(offset))
        .be32(u32(m.bytes.size() - qm::august_nsa_archives_format::size_extra))
        .fill(4);
    // The stored offset points at the lead bytes, not at the member's own first byte. With one
    // lead byte, two 10-byte members get 0 and 11.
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
  namespace f = qm::patisserie_lst_archive_format;
  byte_writer w;
  // The field holds the position just past itself, so the first record follows directly.
  w.fill(f::first_record_at).le32(f::first_record_at + 4);
  // The records carry no names: a member is tied to its line in the list by order alone.
  for (const auto& m : members)
    w.fill(f::size_in_head, 0x11)
        .le32(u32(m.bytes.size()))
        .fill(f::record_head - f::size_in_head - 4, 0x22)
        .bytes(m.bytes);
  p.bin = w.take();
  return p;
}

std::vector<std::uint8_t> ryokucha_uni(const std::vector<archive_entry>& members) {
  namespace f = qm::ryokucha_archive_format;
  byte_writer w;
  w.fill(f::count_at).le32(u32(members.size())).fill(f::entries_at - f::count_at - 4);
  // For two members this is 16 + 268 * 2 = 552, counted from the start of the file.
  std::size_t offset = f::entries_at + f::entry * members.size();
  for (const auto& m : members) {
    w.fixed_name(m.name, f::name).le32(u32(offset)).le32(u32(m.bytes.size())).fill(4);
    offset += m.bytes.size();
  }
  append_members(w, members);
  return w.take();
}

std::vector<std::uint8_t> xuse_aif(const std::vector<std::vector<std::uint8_t>>& members) {
  byte_writer w;
  // Without a first entry there is no offset to act as the table's size, so an empty list gets 8
  // filler bytes.
  if (members.empty()) return w.fill(8).take();
  namespace f = qm::xuse_archives_format;
  std::size_t offset = f::cg_entry * members.size();
  for (const auto& m : members) {
    w.fill(f::cg_table_size_at).le32(u32(offset)).le32(u32(m.size())).fill(f::cg_tail);
    offset += m.size();
  }
  for (const auto& m : members) w.bytes(m);
  return w.take();
}

std::vector<std::uint8_t> xuse_sound(const std::vector<std::vector<std::uint8_t>>& members) {
  byte_writer w;
  // Counts one entry more than the members, for the closing one: two members give 16 * 3 = 48.
  std::size_t offset = qm::xuse_archives_format::sound_entry * (members.size() + 1);
  for (const auto& m : members) {
    // An empty member would read as the closing entry and hide those after it.
    if (m.empty()) throw std::invalid_argument("a size of 0 ends the table");
    w.fill(4).le32(u32(m.size())).le32(u32(offset)).fill(4);
    offset += m.size();
  }
  w.fill(qm::xuse_archives_format::sound_entry);
  for (const auto& m : members) w.bytes(m);
  return w.take();
}

}  // namespace test_support
