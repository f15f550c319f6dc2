// Windows bitmaps for the runner's loader tests. Every header field can be
// set on its own, whatever the pixels and palette written, so a test can
// build both good files and each kind of bad one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct bmp_fields {
  std::string signature = "BM";
  std::uint32_t header_size = 40;  // 108 and 124 for V4 and V5 headers
  std::int32_t width = 4;
  std::int32_t height = 3;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;  // 3: bit fields
  std::int32_t colours_used = 0;
  std::int32_t colours_important = 0;
  // Red, green, blue masks. Written inside a header of 52 bytes or more
  // (bytes 40-51), else after the header's extra bytes.
  std::optional<std::array<std::uint32_t, 3>> masks;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written blue, green, red, 0
};

// The file with `values` as its pixels, top row first: palette indices up to
// 8 bits, else the little-endian integer of each pixel's bytes. Rows are
// padded to whole 32-bit words and stored in the order the height says.
std::vector<std::uint8_t> make_bmp(const bmp_fields& fields, const std::vector<std::uint32_t>& values);

// The size of one stored row.
std::uint32_t bmp_row_bytes(int bits, std::int32_t width);

}  // namespace test_support
