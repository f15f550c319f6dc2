// Layout of 猫猫ソフト's ".sar" archives and ".nbz" voices, shared by the
// reader and the test writers. Numbers are big-endian.
#pragma once

#include <cstddef>

namespace qm::nekoneko_archive_format {

inline constexpr std::size_t count_at = 0;      // 16-bit entry count
inline constexpr std::size_t data_base_at = 2;  // 32-bit base of the member offsets
inline constexpr std::size_t entries_at = 6;
// Entry: the member path, NUL-ended once it has at least this many characters
// (NULs before that are skipped), then the 32-bit offset and the 32-bit size.
inline constexpr std::size_t min_path_length = 5;

// ".nbz": this many head bytes, then a bzip2 stream of a WAVE file.
inline constexpr std::size_t nbz_head_size = 4;

}  // namespace qm::nekoneko_archive_format
