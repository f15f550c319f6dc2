// Image files drawn from a function of (x, y), for tests and benchmarks that
// put pictures into game data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace test_support {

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
