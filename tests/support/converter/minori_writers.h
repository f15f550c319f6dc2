// minori's byte-negated archives, built from a list of entries. Numbers left
// unset are computed; set ones are written raw, for damaged indexes.
#pragma once

#include "converter/extractors/minori_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct minori_pak_entry {
  std::string name;  // the whole name field (no NUL is added)
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> length = {}, offset = {}, size = {};
};

// ".pak": the entries from byte 4 of an index block padded with zeros to the row's
// S bytes, then the members in order; the whole buffer negated. Throws when the
// entries do not fit the block.
std::vector<std::uint8_t> minori_pak(qm::minori_format::pak_layout layout,
                                     const std::vector<minori_pak_entry>& entries);

struct minori_paz_entry {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::size_t leading_nuls = 0;
};
// ".paz": count, entries (NULs, name, NUL, offset, 4 bytes, size, 12 bytes), members;
// the whole buffer negated.
std::vector<std::uint8_t> minori_paz(const std::vector<minori_paz_entry>& entries,
                                     std::optional<std::uint32_t> count = std::nullopt);

// Every byte b as 256 - b (0 stays 0): how these archives store plain bytes.
std::vector<std::uint8_t> negated(std::vector<std::uint8_t> b);

}  // namespace test_support
