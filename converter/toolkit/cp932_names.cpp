/*
 * Cuts and measures CP932 text by listing where each character starts and slicing at those
 * offsets, and converts UTF-8 into such text.
 */
#include "converter/toolkit/cp932_names.h"

#include "platform/text.h"

#include <vector>

namespace qm {

namespace {

// Byte offset of each character.
std::vector<std::size_t> char_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    starts.push_back(i);
    // A lead byte at the very end has no trail and counts as one character.
    if (platform::is_cp932_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  }
  return starts;
}

}  // namespace

std::size_t cp932_length(std::string_view cp932) { return char_starts(cp932).size(); }

std::string drop_last_chars(std::string_view cp932, std::size_t n) {
  const auto starts = char_starts(cp932);
  if (starts.size() <= n) return {};
  return std::string(cp932.substr(0, starts[starts.size() - n]));
}

std::string last_chars(std::string_view cp932, std::size_t n) {
  const auto starts = char_starts(cp932);
  if (starts.size() <= n) return std::string(cp932);
  return std::string(cp932.substr(starts[starts.size() - n]));
}

// The byte count of `tail` serves as a character count, which holds only for single-byte
// characters.
bool ends_with_chars(std::string_view cp932, std::string_view tail) { return last_chars(cp932, tail.size()) == tail; }

std::string cp932_of(std::string_view utf8) {
  if (auto s = platform::utf8_to_cp932(utf8)) return *s;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    // Reached when the whole text did not convert: each character is tried alone, and substr
    // shortens a sequence cut off at the end.
    if (auto s = platform::utf8_to_cp932(utf8.substr(i, n))) out += *s;
    i += n;
  }
  return out;
}

}  // namespace qm
