// Any bytes as a "YKC001" archive, with the song-title rule over every name: the reader either refuses them with a
// format_error or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/magic_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto members = qm::read_ykc_index(qm::byte_reader(std::span(data, size)));
    if (members.size() > size / 20) std::abort();
    for (const auto& m : members) {
      if (m.name.size() > size) std::abort();
      qm::ykc_titled_name(m.name, true);
    }
  } catch (const qm::format_error&) {
  }
  return 0;
}
