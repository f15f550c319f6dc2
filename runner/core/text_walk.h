// Byte walking shared by the text helpers: where a double-byte character
// begins, and ASCII-only case folding.
#pragma once

#include "runner/core/shared_string.h"

#include <cstddef>
#include <string_view>

namespace vespra {

// A lead byte starts a pair only when a real trail byte follows it: the end
// of the text and a NUL are never taken as a trail byte.
inline bool starts_pair(std::string_view text, std::size_t i) {
  return is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0';
}

constexpr unsigned char fold_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
constexpr unsigned char fold_upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace vespra
