// The layout of circus's voice ".dat": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::circus_archive_format {

// A count at 0, then entries of (name field, offset); the name field's width is the title's.
inline constexpr std::size_t count_at = 0;
inline constexpr std::size_t entries_at = 4;
inline constexpr std::size_t offset_field = 4;
inline constexpr std::size_t narrow_name = 36;
inline constexpr std::size_t wide_name = 48;

}  // namespace qm::circus_archive_format
