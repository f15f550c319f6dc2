// Any bytes as a value text: parse_value and unquote_string stay inside the
// text, and every text survives quote_text and unquote_string unchanged.
// Build with clang: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/value_literal_fuzz.cpp
// runner/core/*.cpp platform/text.cpp
#include "runner/core/script_value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* end = bytes.data() + bytes.size();
  for (const char* cursor = bytes.data(); cursor < end;) {
    const char* before = cursor;
    vespra::parse_value(&cursor, end);
    if (cursor < before || cursor > end) std::abort();
    if (cursor == before) ++cursor;
  }
  vespra::shared_string quoted = vespra::quote_string(bytes);
  const char* q = quoted.data();
  vespra::shared_string back = vespra::unquote_string(&q, quoted.data() + quoted.length());
  if (back.view() != bytes || q != quoted.data() + quoted.length()) std::abort();
  return 0;
}
