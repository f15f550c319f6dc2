// The layout of patisserie's ".bin": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::patisserie_lst_archive_format {

// The first record's position at 12; a record: 4 bytes, size, 3 bytes, then its data.
inline constexpr std::size_t first_record_at = 12;
inline constexpr std::size_t record_head = 11;
inline constexpr std::size_t size_in_head = 4;

}  // namespace qm::patisserie_lst_archive_format
