// Any bytes as a "FilePack" archive: the reader either refuses them with a format_error
// or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/filepack_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // 40 bytes per entry after a 12-byte head.
    if (qm::read_filepack_index(qm::byte_reader(std::span(data, size))).size() > size / 40) std::abort();
  } catch (const qm::format_error&) {
  }
  if (size > 0) qm::filepack_track_number(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
