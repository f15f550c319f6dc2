// The layout of August's ".nsa": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::august_nsa_archives_format {

struct august_layout {
  std::size_t count_bytes;   // big-endian count of 3 or 4 bytes at 0, then the base
  std::uint64_t start_skip;  // bytes between the stored position and the member
};
inline constexpr august_layout august_princess_holiday{3, 1};
inline constexpr august_layout august_hanihani{4, 2};

// An entry: NUL-ended name, one byte, big-endian offset and size, 4 bytes nothing reads.
inline constexpr std::size_t entry_fields = 1 + 12;
// Each member is one byte longer than its stored size.
inline constexpr std::uint64_t size_extra = 1;

}  // namespace qm::august_nsa_archives_format
