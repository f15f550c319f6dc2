// Layout of the Studio e･go! ".dat" archives, shared by the readers and the
// fixture writers. Numbers are 32-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::studio_ego_format {

// Name-list archive: a head, then entries (skipped bytes, offset, size, name up to a
// NUL; NULs before the name's fifth character are skipped) until the read position
// after a name equals the first entry's offset.
struct name_list_variant {
  std::size_t head;
  std::size_t first_skip;  // before the first entry
  std::size_t later_skip;  // before every later one
};
inline constexpr name_list_variant early{3, 5, 4};
inline constexpr name_list_variant twinway{3, 5, 4};
inline constexpr name_list_variant type2{4, 8, 8};
inline constexpr name_list_variant type3{4, 8, 8};
inline constexpr std::size_t name_min = 5;    // NULs before this many characters are skipped
inline constexpr std::size_t name_max = 127;  // longer names are damage

inline constexpr std::string_view pak0_magic = "PAK0";

// "PAK0" Type-5: count at 12, 16-byte file entries (offset, size, 8 bytes) from 48, two
// bytes whose second is a marker, the marker's extra bytes, then the names. Each name
// runs until a byte 5..15 met once it has five characters; that byte belongs to the
// next name in the archive and is cut off.
inline constexpr std::size_t type5_count_at = 12;
inline constexpr std::size_t type5_entries_at = 48;
inline constexpr std::size_t file_entry = 16;
inline constexpr std::uint8_t type5_marker_b = 'b', type5_marker_v = 'v';
inline constexpr std::size_t type5_extra_b = 16, type5_extra_v = 5;
inline constexpr std::uint8_t type5_separator_low = 5, type5_separator_high = 15;

// "PAK0" Type-6: folder-table length F at 8 (folders + 1), file count M at 12, F
// 8-byte folder entries (4 bytes, first file index) from 16, M file entries, then
// F - 1 folder names and M file names, each a length byte and its characters.
inline constexpr std::size_t type6_folders_at = 8;
inline constexpr std::size_t type6_files_at = 12;
inline constexpr std::size_t type6_table_at = 16;
inline constexpr std::size_t type6_folder_entry = 8;

}  // namespace qm::studio_ego_format
