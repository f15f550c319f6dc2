/*
 * Draws test pictures by asking a callback for the pixel at each position, row by row from y = 0,
 * and returns the encoded file's bytes in a string. The BMP path collects plain values for
 * make_bmp; the PNG path fills a runner image first.
 */
#include "tests/support/picture_files.h"

#include <vector>

#include "runner/graphics/image_buffer.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/image_png.h"

namespace test_support {

std::string bmp_picture(int width, int height, const picture_function& colour, int bits) {
  bmp_fields f;
  f.width = width;
  f.height = height;
  f.bits = static_cast<std::uint16_t>(bits);
  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(width) * height);
  // The mask clears the top byte, so 0xFF102030 goes in as 0x102030.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) values.push_back(colour(x, y) & 0xFFFFFF);
  auto bytes = make_bmp(f, values);
  return std::string(bytes.begin(), bytes.end());
}

std::string png_picture(int width, int height, const picture_function& pixel) {
  vespra::image_buffer image;
  image.create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *image.pixel_at(x, y) = pixel(x, y);
  return png_from_image(image);
}

}  // namespace test_support
