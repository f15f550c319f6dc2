// Buffers whose allocation can fail on purpose in tests, so that every
// "no memory" path of the toolkit can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qm {

// When set, asked before each buffer allocation of the copiers, loaders and name
// slots; returning false makes that allocation fail. Cleared with an empty function.
using allocation_hook_fn = std::function<bool(std::size_t bytes)>;
void set_allocation_hook(allocation_hook_fn hook);

// True when the hook (if any) lets an allocation of `bytes` go ahead.
bool allocation_allowed(std::size_t bytes);

// A byte buffer of `bytes` (contents unspecified), or null when it cannot be had.
std::unique_ptr<std::uint8_t[]> try_allocate_bytes(std::size_t bytes);

// Sets the hook for one scope and clears it again.
class scoped_allocation_hook {
 public:
  explicit scoped_allocation_hook(allocation_hook_fn hook) { set_allocation_hook(std::move(hook)); }
  ~scoped_allocation_hook() { set_allocation_hook({}); }
  scoped_allocation_hook(const scoped_allocation_hook&) = delete;
  scoped_allocation_hook& operator=(const scoped_allocation_hook&) = delete;
};

}  // namespace qm
