// Any bytes as a CherrySoft "MYK00" or "CHE00" archive: the reader either refuses them with a format_error
// or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/magic_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::byte_reader r(std::span(data, size));
  qm::check_cherrysoft_magic(r, "MYK");
  qm::check_cherrysoft_magic(r, "CHE");
  try {
    if (qm::read_cherrysoft_index(r).size() > size / 16) std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
