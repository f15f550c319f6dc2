// PNG files for the tests, written with libpng: any colour type, bit depth and
// interlace, with a known sample at every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct png_options {
  std::uint32_t width = 7;
  std::uint32_t height = 5;
  int colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int depth = 8;        // 1, 2, 4, 8, 16 as the type allows
  bool interlaced = false;
  int palette_size = 0;  // type 3: PLTE entries; 0 means 2^depth
  // A tRNS chunk: type 3, the alpha of the first entries; types 0 and 2,
  // the one transparent colour (grey in the first value), in the PNG's depth.
  std::vector<std::uint8_t> trns_alpha{};
  std::optional<std::array<std::uint16_t, 3>> trns_colour{};
};

int png_channels(int colour_type);
int png_palette_size(const png_options& o);

// The sample of channel `c` at (x, y), in the PNG's own depth (for type 3 the palette index).
std::uint32_t png_sample(const png_options& o, std::uint32_t x, std::uint32_t y, int c);
// Palette entry i as red, green, blue.
std::array<std::uint8_t, 3> png_palette_entry(int i);

std::string make_png(const png_options& o);

}  // namespace test_support
