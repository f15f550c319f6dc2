// Why an index reader refused an archive, where the worker answers each cause
// with a box of its own, and the opening checks of a counted index that raise
// them. Any other format_error is a damaged index.
#pragma once

#include "converter/toolkit/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// The archive does not begin with the format's magic.
class wrong_magic : public format_error {
 public:
  using format_error::format_error;
};

// The index names more members than the worker's table holds.
class too_many_members : public format_error {
 public:
  using format_error::format_error;
};

// Throws too_many_members when an index names more members than `capacity`.
inline void require_capacity(std::uint64_t count, std::uint64_t capacity) {
  if (count > capacity) throw too_many_members("項目数 " + std::to_string(count) + " は多すぎます");
}

// The opening of an index with a 32-bit count at `count_at`: the count, no more
// than `capacity`, of `width`-byte entries from `entries_at` that lie inside the
// file. Leaves `r` just after the count.
inline std::uint32_t read_table_count(byte_reader& r, std::size_t count_at, std::uint32_t capacity,
                                      std::size_t entries_at, std::size_t width) {
  r.seek(count_at);
  const std::uint32_t count = r.le32();
  require_capacity(count, capacity);
  require_table(r, entries_at, count, width);
  return count;
}

}  // namespace qm
