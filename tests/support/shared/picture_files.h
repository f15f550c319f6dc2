// Picture files for the tests, benchmarks and sample game, in one place:
// - BMP files whose every header field can be set on its own, whatever the
//   pixels and palette written, so a test builds good files and each kind of
//   bad one (the runner's loader tests);
// - PNG files of any colour type, bit depth and interlace with a known sample
//   at every pixel, written with libpng (the converter's, the floor's and the
//   runner's PNG tests);
// - both drawn from a function of (x, y), for tests and benchmarks that put
//   pictures into game data.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// BMP.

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

// PNG.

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

// The signature and head chunks of the PNG `o` describes, then an empty IDAT and
// IEND: a reader learns the picture's size and kind and finds no pixels. For
// pictures too large to write whole.
std::string png_head(const png_options& o);

// An RGB PNG of one colour, written a row at a time: a picture of any size that a
// test can make quickly in little memory (it packs about a thousand to one).
std::string flat_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb);

// An RGBA PNG of `pixels` (top row first, the runner's pixel word T<<24 | RGB)
// whose alpha sample is each pixel's T, as the runner's loader reads it.
std::string png_from_pixels(int width, int height, const std::vector<std::uint32_t>& pixels);

// Drawn pictures.

using picture_function = std::function<std::uint32_t(int x, int y)>;

// A bottom-up BMP of 24 or 32 bits; the function gives 0x00RRGGBB.
std::string bmp_picture(int width, int height, const picture_function& colour, int bits = 24);
// An RGBA PNG whose alpha is each pixel's T, as the runner reads it; the
// function gives the runner's pixel word T<<24 | RGB.
std::string png_picture(int width, int height, const picture_function& pixel);

// Pixels shaped like a game's art rather than a test pattern, as the runner's
// pixel word (T 0 opaque, 255 clear):
// - a painted background: broad colour gradients and soft shapes under a fine
//   grain of +-2, which PNG packs about four to one;
// - a cel-shaded figure: an ellipse of flat tones with shading bands and a
//   dark outline on a clear ground, a soft edge of part-transparent pixels.
picture_function painted_background(int width, int height);
picture_function cel_figure(int width, int height);

}  // namespace test_support
