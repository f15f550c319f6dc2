// Any bytes as a minori ".paz": refused with a format_error, or members no more
// than the bytes could describe, with names within the buffer's 260 bytes.
#include "converter/extractors/minori.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto members = qm::read_minori_paz_index(qm::byte_reader(std::span<const std::uint8_t>(data, size)));
    if (members.size() > size / 30) std::abort();
    for (const auto& m : members)
      if (m.name.size() < qm::minori_format::paz_name_min || m.name.size() > qm::minori_format::paz_name_max)
        std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
