// What the runner shows when an exception ends it.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <string_view>

namespace vespra {

// The box's caption.
inline constexpr const char* fatal_caption = "vespra";
// The box's text is cut to this many bytes.
inline constexpr std::uint32_t fatal_text_limit = 256;

// "例外発生:" (CP932) and the exception's text, cut at the limit without
// splitting a double-byte character.
shared_string fatal_text(std::string_view what);

// Milliseconds since last on a timer that wraps at 2^32; last := now.
inline std::uint32_t take_elapsed(std::uint32_t now, std::uint32_t& last) {
  const std::uint32_t dt = now - last;
  last = now;
  return dt;
}

}  // namespace vespra
