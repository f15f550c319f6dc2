// The layout of a PDT10 image, shared by its decoder and the tests' writer.
// Numbers are little-endian; the colour data is an LZ stream of 3-byte pixels,
// rows from the top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm::pdt10_images_format {

inline constexpr std::array<std::uint8_t, 8> magic = {'P', 'D', 'T', '1', '0', 0, 0, 0};
inline constexpr std::size_t width_offset = 12;
inline constexpr std::size_t height_offset = 16;
inline constexpr std::size_t header_size = 32;  // the colour data starts here

inline constexpr std::size_t pixel_bytes = 3;
// Flags are taken from the highest bit down; a set bit is a literal pixel.
inline constexpr std::uint8_t first_flag = 0x80;
// A reference is one 16-bit word: length - 1 in its low 4 bits, distance - 1 above.
inline constexpr unsigned max_length = 16;
inline constexpr unsigned max_distance = 4096;
// Every flag byte brings 8 items, each at most 16 pixels: 128 pixels a byte at the very most.
inline constexpr std::uint64_t max_pixels_per_data_byte = 8;

}  // namespace qm::pdt10_images_format
