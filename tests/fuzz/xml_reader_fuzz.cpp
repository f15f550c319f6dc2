// Any bytes as a save document. The reader must never read out of bounds, and
// whatever it accepted must survive our writer and reader unchanged.
// Build with clang: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/xml_reader_fuzz.cpp
// runner/core/*.cpp platform/text.cpp
#include "runner/core/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vespra::file_data in;
  in.assign_text(std::string_view(reinterpret_cast<const char*>(data), size));
  vespra::xml doc;
  if (!doc.load(in)) return 0;

  vespra::file_data out;
  if (!doc.sav(out)) std::abort();
  out.seek(0, 0);
  vespra::xml back;
  if (!back.load(out)) std::abort();
  if (back.kind != doc.kind || back.date != doc.date || back.time != doc.time || back.info != doc.info ||
      back.version != doc.version || back.values != doc.values)
    std::abort();
  return 0;
}
