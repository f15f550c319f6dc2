// The pack index and data file layout that the runner reads and the fixture
// writer produces. Both sides take the scrambling key from here.
#pragma once

#include <cstdint>

namespace vespra {

// Every byte of a pack index and of its members is XORed with this byte.
inline constexpr std::uint8_t pack_key_byte = 0x5D;

// A pack index begins with these two bytes (after unscrambling).
inline constexpr std::uint8_t pack_header[2] = {0x00, 0x40};

// Index numbers are at most this many decimal digits and at most INT32_MAX.
inline constexpr int pack_number_max_digits = 10;

}  // namespace vespra
