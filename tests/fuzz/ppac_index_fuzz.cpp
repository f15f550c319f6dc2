// Any bytes as a Cafe LittleWish ".hed" index: the reader either refuses them with a format_error
// or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/magic_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    if (qm::read_ppac_index(qm::byte_reader(std::span(data, size))).size() > size / 32) std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
