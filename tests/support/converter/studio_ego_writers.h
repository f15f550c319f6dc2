// Studio e･go!'s ".dat" archives, built from a list of members: the name-list
// archive in each variant and the "PAK0" Type-5 and Type-6 forms.
#pragma once

#include "converter/extractors/studio_ego_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ego_member {
  std::string name;  // the stored name bytes (a name-list name may hold NULs)
  std::vector<std::uint8_t> bytes;
};

// Name-list archive: head, then per entry the skipped bytes, offset, size and the name
// with one NUL; the members follow the index directly. `first_offset` replaces the
// first entry's offset (the end of the index) when given.
std::vector<std::uint8_t> ego_name_list(qm::studio_ego_format::name_list_variant variant,
                                        const std::vector<ego_member>& members,
                                        std::optional<std::uint32_t> first_offset = std::nullopt);

// Type-5: "PAK0", count at 12, entries from 48, the two bytes (0, `marker`) and the
// marker's extra bytes, each name followed by `separator`, then the members.
std::vector<std::uint8_t> ego_pak0_type5(const std::vector<ego_member>& members, std::uint8_t marker = 'b',
                                         std::uint8_t separator = 9);

struct ego_folder {
  std::string name;
  std::vector<ego_member> files;
};
// Type-6: the folders' files first, in order, then `loose` files; the folder table's
// first indices count from 0 unless `firsts` gives them raw (F = folders + 1 entries).
std::vector<std::uint8_t> ego_pak0_type6(const std::vector<ego_folder>& folders,
                                         const std::vector<ego_member>& loose = {},
                                         std::optional<std::vector<std::uint32_t>> firsts = std::nullopt);

}  // namespace test_support
