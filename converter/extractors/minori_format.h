// Layout of minori's byte-negated archives, shared by the readers and the
// fixture writers. Every stored byte s stands for 256 - s (0 for 0).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::minori_format {

// ".pak": the index block is the first `index_bytes` of the archive; it holds
// exactly `entries` entries from byte 4. An entry is a 32-bit length L, a name
// field of L - 8 bytes, the size and the offset (from the end of the block);
// the next entry starts L + 4 bytes after this one.
struct pak_layout {
  std::uint32_t index_bytes;
  std::uint32_t entries;
};
inline constexpr std::size_t pak_entries_at = 4;
inline constexpr std::uint32_t pak_entry_fixed = 8;  // L less the name field

inline constexpr pak_layout wind_bg{16'681, 676};
inline constexpr pak_layout wind_chara{22'764, 633};
inline constexpr pak_layout wind_sys{738, 28};
inline constexpr pak_layout wind_script{2'174, 101};
inline constexpr pak_layout wind_bgm{451, 23};
inline constexpr pak_layout wind_se{617, 25};
inline constexpr pak_layout wind_voice{215'516, 8'472};
inline constexpr pak_layout soyokaze_bg{9'198, 338};
inline constexpr pak_layout soyokaze_chara{8'035, 226};
inline constexpr pak_layout soyokaze_sys{4'766, 165};
inline constexpr pak_layout soyokaze_script{500, 21};
inline constexpr pak_layout soyokaze_bgm{474, 23};
inline constexpr pak_layout soyokaze_se{1'366, 55};
inline constexpr pak_layout soyokaze_voice{42'664, 1'648};

// ".paz": count at 4, entries from 8: a NUL-ended name (NULs before its fifth
// character are skipped), offset, 4 bytes, size, 12 bytes.
inline constexpr std::size_t paz_count_at = 4;
inline constexpr std::size_t paz_entries_at = 8;
inline constexpr std::size_t paz_name_min = 5;    // NULs before this many characters are skipped
inline constexpr std::size_t paz_name_max = 260;  // longer names are damage
inline constexpr std::size_t paz_after_name = 24;

}  // namespace qm::minori_format
