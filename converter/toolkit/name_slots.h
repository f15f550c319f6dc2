// The table in which an extractor keeps the names or paths of an archive's
// entries: N empty names, all made or none.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qm {

using name_slot_table = std::vector<std::string>;

// Fills `table` with n empty names, each with room for `slot_size` bytes reserved. True when
// all n were made; false, with the table left empty, when one could not be had.
bool alloc_name_slots(name_slot_table& table, std::size_t n, std::size_t slot_size);
// Releases every slot.
void free_name_slots(name_slot_table& table);

}  // namespace qm
