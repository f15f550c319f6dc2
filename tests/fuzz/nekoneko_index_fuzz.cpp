// Any bytes as a NekoNeko ".sar" index: refused with a format_error or walked
// to members each of which took at least its 13 index bytes.
#include "converter/extractors/nekoneko_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto members = qm::read_nekoneko_entries(qm::byte_reader(std::span<const std::uint8_t>(data, size)));
    if (6 + members.size() * 13 > size) std::abort();
    for (const auto& m : members)
      if (m.name.size() < 5 || m.name.find('\0') != std::string::npos || m.end < m.start) std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
