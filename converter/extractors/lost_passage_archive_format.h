// The on-disk layout of the LostPassage archives: what the reader and the
// tests' writers both need to agree on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::lost_passage_archive_format {

// The header: count, 12, data base; then 100-byte entries from 12, each byte stored as
// NOT(its nibbles swapped).
inline constexpr std::size_t header = 12;
inline constexpr std::size_t step = 100;
inline constexpr std::size_t name_width = 64;
inline constexpr std::size_t stored_size_at = 64;
inline constexpr std::size_t offset_at = 68;
inline constexpr std::size_t method_at = 72;
inline constexpr std::size_t unpacked_at = 76;
inline constexpr std::size_t date_at = 80;
inline constexpr std::size_t date_length = 19;
// Methods of a member: stored as it is, or LZSS-coded.
inline constexpr std::uint32_t method_stored = 0;
inline constexpr std::uint32_t method_lz = 1;

}  // namespace qm::lost_passage_archive_format
