// The layout of GIFT's ".pak": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::gift_archive_format {

// 64-byte records; record 0 is the head and holds the record count (itself included).
inline constexpr std::size_t record = 64;
inline constexpr std::size_t count_at = 56;
// Member record fields: name, then a 4-byte gap, offset from the data (after the table), size.
inline constexpr std::size_t name = 48;
inline constexpr std::size_t offset_at = 52;
inline constexpr std::size_t size_at = 56;

}  // namespace qm::gift_archive_format
