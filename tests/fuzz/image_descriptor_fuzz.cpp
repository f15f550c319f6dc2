// Any bytes as image descriptor texts. Every reader stays inside the text;
// a text a reader accepts is written back as a text that reads again and
// (names aside) writes again unchanged; term scanning always moves forward; stepping and
// stripping end. The input up to its first line feed is the text, the rest a
// strip pattern.
// Build with scripts/fuzz.
#include "runner/graphics/image_descriptor.h"

#include "tests/support/runner/descriptor_rewrite.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view text = input.substr(0, cut);
  const std::string_view pattern = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  bool ok = false;
  const std::string once = test_support::rewrite_descriptor(text, ok);
  if (ok) {
    bool again_ok = false;
    const std::string twice = test_support::rewrite_descriptor(once, again_ok);
    // Load names are pack keys, which drop one leading "./" each time.
    if (!again_ok || (text[0] != 'l' && twice != once)) std::abort();
  }

  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    const char* before = p;
    const vespra::shared_string term = vespra::scan_descriptor_term(&p, end);
    if (p < before || p > end || term.length() != static_cast<std::size_t>(p - before)) std::abort();
    if (p == before) ++p;
  }

  vespra::shared_string step(text);
  for (int i = 0; i < 8 && !step.empty(); ++i) {
    step = vespra::advance_transition(step, static_cast<std::int32_t>(size) - 3);
    vespra::descriptor_shake_offset(step);
  }
  const vespra::shared_string stripped = vespra::strip_descriptor_pattern(text, pattern);
  if (stripped.length() > text.size()) std::abort();
  return 0;
}
