// The layout of Milkyway's Witch ".arc": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::witch_archive_format {

// Entries from 16: 32 bytes nothing reads, size, offset, then a NUL-ended name; the entry
// that reaches the end of the index table is not a member.
inline constexpr std::size_t entries_at = 16;
inline constexpr std::size_t filler = 32;
inline constexpr std::size_t fixed_part = filler + 8;
// NULs before a name's fifth character are padding.
inline constexpr std::size_t shortest_name = 5;
inline constexpr std::size_t index_end = 9'084;

}  // namespace qm::witch_archive_format
