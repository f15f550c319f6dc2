// Any bytes as a "LIB" archive of either entry shape: the reader either refuses them with a format_error
// or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/filepack_archives.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& layout :
       {qm::filepack_archives_format::libpack_layout, qm::filepack_archives_format::light_lib_layout}) {
    try {
      if (qm::read_lib_index(qm::byte_reader(std::span(data, size)), layout).size() > size / 48) std::abort();
    } catch (const qm::format_error&) {
    }
  }
  return 0;
}
