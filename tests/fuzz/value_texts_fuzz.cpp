// Any bytes as each of the game state's value texts. A parser must never read
// out of bounds, and what it read must come back unchanged through its writer.
#include "runner/core/value_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace vespra;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  message_info m, m2;
  if (parse_message_info(text, m)) {
    check(parse_message_info(format_message_info(m.x, m.y, m.length, m.colour), m2));
    check(m2.x == m.x && m2.y == m.y && m2.length == m.length && m2.colour == m.colour);
  }

  prompt_info p, p2;
  if (parse_prompt_info(text, p)) {
    check(parse_prompt_info(format_prompt_info(p.flag, p.x, p.y), p2));
    check(p2.flag == p.flag && p2.x == p.x && p2.y == p.y);
  }

  selection_info s, box;
  parse_selection_box(text, box);
  if (parse_selection_info(text, s)) {
    // The writer keeps names as pack keys and labels in lower case: once
    // written, a text reads back as it was.
    const shared_string once = format_selection_info(s);
    selection_info s2;
    check(parse_selection_info(once, s2));
    check(format_selection_info(s2) == once);
    check(s2.frame == s.frame && s2.colour == s.colour);
  }

  cd_audio_info c, c2;
  if (parse_cd_audio_info(text, c) && c.first > 0) {
    check(parse_cd_audio_info(format_cd_audio_info(c.first, c.last, c.loop), c2));
    check(c2.first == c.first && c2.last == c.last && c2.loop == c.loop);
  }

  wave_audio_info w, w2;
  if (parse_wave_audio_info(text, w) && !text.empty()) {
    const shared_string once = format_wave_audio_info(w.number, w.loop, w.file);
    check(parse_wave_audio_info(once, w2));
    check(format_wave_audio_info(w2.number, w2.loop, w2.file) == once);
  }

  stack_info k, k2;
  if (parse_stack_info(text, k)) {
    const shared_string once = format_stack_info(k.file, k.message, k.line, k.column);
    check(parse_stack_info(once, k2));
    check(format_stack_info(k2.file, k2.message, k2.line, k2.column) == once);
  }
  return 0;
}
