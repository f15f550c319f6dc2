#include "tests/support/shared/picture_files.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/graphics/image_buffer.h"
#include "tests/support/runner/image_png.h"
#include "tests/support/shared/bmp_writer.h"

namespace test_support {

std::string bmp_picture(int width, int height, const picture_function& colour, int bits) {
  bmp_fields f;
  f.width = width;
  f.height = height;
  f.bits = static_cast<std::uint16_t>(bits);
  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(width) * height);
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

namespace {

std::uint32_t grain_hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

std::uint32_t channel(double v) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

picture_function painted_background(int width, int height) {
  return [w = double(width), h = double(height)](int x, int y) {
    const double u = x / w, v = y / h;
    // Two soft shapes: a glow up left and a dark mass low right.
    const double glow = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.25) * (v - 0.25)) * 12);
    const double mass = std::exp(-((u - 0.75) * (u - 0.75) + (v - 0.8) * (v - 0.8)) * 8);
    const double grain = static_cast<int>(grain_hash(x, y) % 5) - 2;
    const double r = 70 + 120 * v + 60 * glow - 50 * mass + 15 * std::sin(u * 9 + v * 3) + grain;
    const double g = 90 + 80 * u + 70 * glow - 60 * mass + grain;
    const double b = 160 - 60 * v + 40 * glow - 30 * mass + 10 * std::cos(u * 5 - v * 7) + grain;
    return channel(r) << 16 | channel(g) << 8 | channel(b);
  };
}

picture_function cel_figure(int width, int height) {
  return [w = double(width), h = double(height)](int x, int y) {
    const double dx = (x - w / 2) / (w * 0.37), dy = (y - h / 2) / (h * 0.45);
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > 1.02) return 0xFF000000u;
    const std::uint32_t t = d > 1.0 ? static_cast<std::uint32_t>((d - 1.0) / 0.02 * 255) : 0;
    if (d > 0.97) return t << 24 | 0x141414u;  // outline
    // Hair above, then two cloth tones in diagonal bands; lighter inward.
    static const std::uint32_t tones[3] = {0x603020, 0xE0C0B0, 0x4060A0};
    const std::uint32_t tone = tones[y < h * 0.3 ? 0 : (x + y / 2) % 90 < 45 ? 1 : 2];
    const double light = 40 * (1 - d);
    return t << 24 | channel((tone >> 16 & 0xFF) + light) << 16 | channel((tone >> 8 & 0xFF) + light) << 8 |
           channel((tone & 0xFF) + light);
  };
}

}  // namespace test_support
