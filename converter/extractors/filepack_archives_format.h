// Layouts of the "FilePack" and "LIB" archives, shared by their readers and
// the test writers. Numbers are 32-bit little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::filepack_archives_format {

// "FilePack": magic, count at 8, 40-byte entries from 12 (name of 32 bytes
// with every bit inverted, size, offset).
inline constexpr std::string_view filepack_magic = "FilePack";
inline constexpr std::size_t filepack_count_at = 8;
inline constexpr std::size_t filepack_entries_at = 12;
inline constexpr std::size_t filepack_entry_size = 40;
inline constexpr std::size_t filepack_name_width = 32;
inline constexpr std::uint32_t filepack_max_count = 15'000;

// "LIB\0": count at 8, 48-byte entries from 16.
inline constexpr std::string_view lib_magic{"LIB\0", 4};
inline constexpr std::size_t lib_count_at = 8;
inline constexpr std::size_t lib_entries_at = 16;
inline constexpr std::size_t lib_entry_size = 48;

struct lib_layout {
  std::size_t name_width;  // then size and offset
  std::size_t size_at;     // within the entry
  std::uint32_t capacity;  // entries the worker's table holds
};
// LibPack: name 32, 4 bytes, size, offset, 4 bytes.
inline constexpr lib_layout libpack_layout{32, 36, 5'000};
// light: name 36, size, offset, 4 bytes.
inline constexpr lib_layout light_lib_layout{36, 36, 5'700};

// PNG images stored with their head replaced: a FilePack "pga" member holds 11
// bytes of its own where the PNG's first 16 bytes were (signature, IHDR length
// and type); a "chr" member and a LibPack "pga" member hold 8 bytes of their
// own where the signature was.
inline constexpr std::array<std::uint8_t, 16> png_head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                          0,    0,   0,   13,  'I',  'H',  'D',  'R'};
inline constexpr std::size_t png_signature_size = 8;
inline constexpr std::size_t filepack_pga_own_head = 11;
inline constexpr std::size_t replaced_signature_head = 8;

}  // namespace qm::filepack_archives_format
