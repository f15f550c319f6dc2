/*
 * Asks one shared hook before allocating, and turns its refusal and std::bad_alloc alike into a
 * null result.
 */
#include "converter/toolkit/allocation.h"

#include <new>

namespace qm {
namespace {
allocation_hook_fn& hook() {
  // Built on the first call, so it is ready even during static initialization.
  static allocation_hook_fn h;
  return h;
}
}  // namespace

void set_allocation_hook(allocation_hook_fn h) { hook() = std::move(h); }

bool allocation_allowed(std::size_t bytes) { return !hook() || hook()(bytes); }

std::unique_ptr<std::uint8_t[]> try_allocate_bytes(std::size_t bytes) {
  if (!allocation_allowed(bytes)) return nullptr;
  try {
    return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qm
