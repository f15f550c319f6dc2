// The 54 bytes that open an uncompressed bottom-up BMP file (the file header
// and the 40-byte info header), written in one place. Its users:
//   - converter/media/png_to_bmp.cpp (PNG to BMP)
//   - converter/extractors/pdt10_images.cpp (PDT10 pictures)
//   - converter/extractors/leaf_image.cpp (drawn Leaf images)
//   - converter/extractors/leaf_package.cpp (Leaf raw pixels)
// Each has always written its own resolution, image size and colour count;
// they stay parameters, so every file keeps its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

inline constexpr std::size_t bmp_header_size = 54;

using bmp_header_bytes = std::array<std::uint8_t, bmp_header_size>;

struct bmp_header_fields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // positive: the rows are stored bottom-up
  std::uint16_t bits_per_pixel = 24;
  std::uint32_t table_bytes = 0;  // the colour table between the header and the pixels
  std::uint32_t pixel_bytes = 0;  // the rows, padding included
  // The info header's image size: pixel_bytes, or 0 (which uncompressed files may give).
  bool states_pixel_bytes = true;
  std::uint32_t pixels_per_metre = 0;  // both directions
  std::uint32_t colours_used = 0;      // 0: as many as the depth allows
};

// The header for those fields. Callers keep the file's size (header, table
// and pixels) within 32 bits.
bmp_header_bytes make_bmp_header(const bmp_header_fields& fields);

}  // namespace common
