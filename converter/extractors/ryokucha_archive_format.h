// The layout of すたじお緑茶's ".uni": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::ryokucha_archive_format {

// A count at 12, then entries from 16: name, offset, size, 4 bytes nothing reads.
inline constexpr std::size_t count_at = 12;
inline constexpr std::size_t entries_at = 16;
inline constexpr std::size_t entry = 268;
inline constexpr std::size_t name = 256;

}  // namespace qm::ryokucha_archive_format
