// Archives with a plain index table, built from a list of members so that a
// test reads "these members in, these files out". Each writer lays the index
// out first and the members' bytes after it, in the given order. Hostile
// variants are made by patching the result (the offsets of the fields that
// matter are given below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct archive_entry {
  std::string name;  // CP932 bytes as the index stores them
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> bytes_of(std::string_view text);

// The members as the entries of a writer that takes them in another shape.
template <class Entry, class Make>
std::vector<Entry> entries_as(const std::vector<archive_entry>& members, Make make) {
  std::vector<Entry> v;
  v.reserve(members.size());
  for (const auto& m : members) v.push_back(make(m));
  return v;
}

// GIFT ".pak": count at 56; member record i (from 1) at 64 * i: name 48, offset at +52, size at +56.
std::vector<std::uint8_t> gift_pak(const std::vector<archive_entry>& members);

// UNiSON SHIFT ".vct": the name is written as the raw 24-byte field text.
// BGM･SE: count at 4, entries from 8; voice: count at 16, entries from 20. Entry: field 24, offset, size.
std::vector<std::uint8_t> unison_shift_vct(const std::vector<archive_entry>& members, bool voice);

// circus voice pack ".dat": count at 0, entries of (name field, offset) from 4.
std::vector<std::uint8_t> circus_voice_dat(const std::vector<archive_entry>& members, std::size_t name_width);

// Witch ".arc": entries from 16 (32 filler bytes, size, offset, the name with `leading_nuls`
// NULs before it and one after), then a closing entry that ends exactly at 9,084, then the
// members. Names must have five characters or more.
std::vector<std::uint8_t> witch_arc(const std::vector<archive_entry>& members, std::size_t leading_nuls = 0);

// LIBIDO ".bid": data base at 0 (the end of the index), 24-byte entries from 8 (name 16,
// offset from the base, size).
std::vector<std::uint8_t> libido_bid(const std::vector<archive_entry>& members);

// August ".nsa": NUL-ended names, big-endian numbers. Each member is stored after one
// (PrincessHoliday) or two (はにはに) lead bytes with its size less one, so that extraction
// gives exactly its bytes; members must not be empty.
std::vector<std::uint8_t> august_nsa(const std::vector<archive_entry>& members, bool hanihani);

// patisserie: the ".lst" text (names joined by CR LF, the last line ended too when
// `end_last_line`), and the ".bin" (first record at 16; record: 4 bytes, size, 3 bytes, data).
struct patisserie_pair {
  std::vector<std::uint8_t> lst;
  std::vector<std::uint8_t> bin;
};
patisserie_pair patisserie_lst_bin(const std::vector<archive_entry>& members, bool end_last_line = true);

// すたじお緑茶 ".uni": count at 12, 268-byte entries from 16 (name 256, offset, size, 4 bytes).
std::vector<std::uint8_t> ryokucha_uni(const std::vector<archive_entry>& members);

// Xuse CG ".aif": 32-byte entries from 0 (4 bytes, offset, size, 20 bytes); the first
// entry's offset, at 4, is the table's size.
std::vector<std::uint8_t> xuse_aif(const std::vector<std::vector<std::uint8_t>>& members);

// Xuse sound archives: 16-byte entries from 0 (4 bytes, size, offset, 4 bytes), then one of
// size 0. (The extractor leaves out the last member before that one.)
std::vector<std::uint8_t> xuse_sound(const std::vector<std::vector<std::uint8_t>>& members);

}  // namespace test_support
