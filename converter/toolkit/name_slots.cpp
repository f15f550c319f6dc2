/*
 * Fills a table with strings that have room reserved, or empties it when memory runs out.
 */
#include "converter/toolkit/name_slots.h"

#include "converter/toolkit/allocation.h"

#include <new>

namespace qm {

bool alloc_name_slots(name_slot_table& table, std::size_t n, std::size_t slot_size) {
  free_name_slots(table);
  try {
    // One reservation for all n, so emplace_back does not move slots already made.
    table.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!allocation_allowed(slot_size)) throw std::bad_alloc();
      table.emplace_back().reserve(slot_size);
    }
  } catch (const std::bad_alloc&) {
    free_name_slots(table);
    return false;
  }
  return true;
}

void free_name_slots(name_slot_table& table) { name_slot_table().swap(table); }

}  // namespace qm
