// The layout of LIBIDO's ".bid": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::libido_archive_format {

// The data base (the index's end) at 0, then entries from 8: name, offset from the base, size.
inline constexpr std::size_t base_at = 0;
inline constexpr std::size_t entries_at = 8;
inline constexpr std::size_t entry = 24;
inline constexpr std::size_t name = 16;

}  // namespace qm::libido_archive_format
