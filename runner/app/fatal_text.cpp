/*
 * Puts a fixed prefix before a message and cuts the whole to `fatal_text_limit` bytes without
 * splitting a two-byte character.
 */
#include "runner/app/fatal_text.h"

namespace vespra {

shared_string fatal_text(std::string_view what) {
  std::string text = "\x97\xE1\x8A\x4F\x94\xAD\x90\xB6:";
  text.append(what);
  std::size_t end = 0;
  while (end < text.size()) {
    // A lead byte at the very end counts as one byte.
    const std::size_t width = is_lead_byte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + width > fatal_text_limit) break;
    end += width;
  }
  text.resize(end);
  return text;
}

}  // namespace vespra
