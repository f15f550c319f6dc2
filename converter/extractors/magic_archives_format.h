// Layouts of the archives that begin with a magic text (Cafe LittleWish's
// PPAC pair, morapkDx, CherrySoft's MYK00/CHE00, feng's YKC001), shared by
// their readers and the test writers. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::magic_archives_format {

// ".hed": "PPAC-HED" (any case), 8 bytes, then 32-byte entries to the end of
// the file: name 10, 6 bytes, offset, size, 8 bytes. ".pac": "PPAC-PAC" (any
// case); member i is [16 + offset, 16 + offset + size) of it.
inline constexpr std::string_view ppac_hed_magic = "PPAC-HED";
inline constexpr std::string_view ppac_pac_magic = "PPAC-PAC";
inline constexpr std::size_t ppac_entries_at = 16;
inline constexpr std::size_t ppac_entry_size = 32;
inline constexpr std::size_t ppac_name_width = 10;
inline constexpr std::size_t ppac_offset_at = 16;  // within the entry
inline constexpr std::size_t ppac_data_base = 16;  // in the ".pac"
inline constexpr std::uint32_t ppac_capacity = 5'000;

// "morapkDx": count at 8, 268-byte entries from 12: name 256, offset,
// unpacked size, stored size. A member whose sizes differ is LZSS-packed.
inline constexpr std::string_view morapk_magic = "morapkDx";
inline constexpr std::size_t morapk_count_at = 8;
inline constexpr std::size_t morapk_entries_at = 12;
inline constexpr std::size_t morapk_entry_size = 268;
inline constexpr std::size_t morapk_name_width = 256;
inline constexpr std::uint32_t morapk_capacity = 15'000;

// "MYK00" / "CHE00": 16-bit count at 8, index position P at 10; at P 16-byte
// entries (name 12, size); the members follow one another from 16.
inline constexpr std::size_t cherrysoft_magic_size = 5;
inline constexpr std::size_t cherrysoft_count_at = 8;
inline constexpr std::size_t cherrysoft_index_at = 10;
inline constexpr std::size_t cherrysoft_entry_size = 16;
inline constexpr std::size_t cherrysoft_name_width = 12;
inline constexpr std::size_t cherrysoft_data_at = 16;
inline constexpr std::uint32_t cherrysoft_capacity = 5'000;

// "YKC001\0": index position P at 16; at P 20-byte entries to the end of the
// file: name position, name length, data offset, size, 4 bytes.
inline constexpr std::string_view ykc_magic{"YKC001\0", 7};
inline constexpr std::size_t ykc_index_at = 16;
inline constexpr std::size_t ykc_entry_size = 20;
inline constexpr std::uint32_t ykc_capacity = 12'000;

}  // namespace qm::magic_archives_format
