// The layouts of Xuse's ".aif" and sound archives: what their readers and the tests'
// writers agree on.
#pragma once

#include <cstddef>

namespace qm::xuse_archives_format {

// CG: entries from 0 (4 bytes, offset, size, 20 bytes); the first offset is the table's size.
inline constexpr std::size_t cg_entry = 32;
inline constexpr std::size_t cg_table_size_at = 4;
inline constexpr std::size_t cg_tail = 20;
// Sound: entries from 0 (4 bytes, size, offset, 4 bytes), ended by one of size 0.
inline constexpr std::size_t sound_entry = 16;

}  // namespace qm::xuse_archives_format
