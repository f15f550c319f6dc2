// The image buffer's hot blits on one 800 x 600 frame, each timed beside a
// memcpy of the same frame's bytes in the same run: copy, alpha_blit (a
// layer with mixed transparency), cross_fade at a middle weight, and loading
// a 24-bit BMP and an RGB PNG of that size.
#include "runner/graphics/image_buffer.h"

#include "runner/core/file_data.h"
#include "runner/graphics/image_loader.h"
#include "tests/support/runner/image_png.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/picture_files.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::best_of_turns;

constexpr std::int32_t width = 800, height = 600;
constexpr int turns = 30;
// The memcpy baseline and the image loads add a byte or a pixel of their result here, and main's
// return value reads the sum, so the optimizer can't drop that work as unused.
std::uint32_t sink = 0;

void fill_random(vespra::image_buffer& image, std::mt19937& rng, bool mixed_transparency) {
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      // The low 24 bits are random colour and the top byte is transparency, 0 for opaque and 255
      // for clear. With mixed_transparency, columns 0 to 99 and 700 to 799 get 255, 100 to 139 a
      // random value, and 140 to 699 stay 0.
      std::uint32_t p = rng() & 0xFFFFFF;
      // A layer as games draw them: opaque middle, clear edges, a soft border.
      if (mixed_transparency) p |= (x < 100 || x >= 700 ? 255u : (x < 140 ? (rng() & 0xFF) : 0u)) << 24;
      *image.pixel_at(x, y) = p;
    }
}

// Both times are in seconds, ours first and the memcpy second, so 0.002 against 0.001 prints as
// 2.000 ms and 2.00x.
void report(const char* what, std::pair<double, double> times) {
  std::printf("%s: %.3f ms, %.2fx memcpy of the frame (%.3f ms)\n", what, times.first * 1e3, times.first / times.second,
              times.second * 1e3);
}

}  // namespace

int main() {
  // A fixed seed gives the same pixels on each run, so results from different builds can be
  // compared.
  std::mt19937 rng(800600);
  vespra::image_buffer frame, layer, target;
  frame.create(width, height);
  layer.create(width, height);
  target.create(width, height);
  fill_random(frame, rng, false);
  fill_random(layer, rng, true);
  const std::size_t bytes = std::size_t{width} * height * 4;
  std::vector<std::uint8_t> from(bytes), to(bytes);
  std::memcpy(from.data(), frame.pixels(), bytes);
  auto baseline = [&] {
    std::memcpy(to.data(), from.data(), bytes);
    sink += to[bytes / 2];
  };
  // alpha_blit and cross_fade mix into what target already holds, so it is refilled from frame;
  // otherwise blends would pile up on earlier results.
  auto reset = [&] { target.copy(frame, {0, 0}); };

  std::printf("frame %d x %d, %zu bytes\n", width, height, bytes);
  report("copy", best_of_turns(
                     turns, reset,
                     [&] {
                       target.copy(layer, {0, 0});
                     },
                     baseline));
  report("copy at an offset (row by row)", best_of_turns(
                                               turns, reset,
                                               [&] {
                                                 // Two 800 x 600 images shifted by 3 and 2 overlap in
                                                 // 797 x 598 pixels at most, while the baseline still
                                                 // copies the whole frame.
                                                 target.copy(layer, {3, 2});
                                               },
                                               baseline));
  report("alpha_blit", best_of_turns(
                           turns, reset,
                           [&] {
                             target.alpha_blit(layer, {0, 0});
                           },
                           baseline));
  report("cross_fade at 128", best_of_turns(
                                  turns, reset,
                                  [&] {
                                    target.cross_fade(layer, 128, {0, 0});
                                  },
                                  baseline));
  report("fill", best_of_turns(
                     turns, reset, [&] { target.fill(0x00102030); }, baseline));

  test_support::bmp_fields f;
  f.width = width;
  f.height = height;
  std::vector<std::uint32_t> values(std::size_t{width} * height);
  for (auto& v : values) v = rng() & 0xFFFFFF;
  const auto bmp = test_support::make_bmp(f, values);
  const std::string png = test_support::png_from_image(frame);
  // loader_type only carries a type: callers pass a typed null pointer that is never dereferenced,
  // and decltype recovers the loader class from it. Filling file_data and building the image
  // happen inside the timed job too.
  auto load = [&](auto* loader_type, const auto& file_bytes) {
    using loader = std::remove_pointer_t<decltype(loader_type)>;
    vespra::file_data file;
    file.bytes.append(std::string_view(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size()));
    vespra::image_buffer image;
    loader l(&file, &image);
    // Aborting keeps a failed load from being printed as a very fast one.
    if (!l.load()) std::abort();
    sink += *image.pixel_at(0, 0);
  };
  report("BMP load, 24 bits",
         best_of_turns(
             turns / 3, [] {}, [&] { load(static_cast<vespra::bmp_image_loader*>(nullptr), bmp); }, baseline));
  report("PNG load, RGBA",
         best_of_turns(
             turns / 3, [] {}, [&] { load(static_cast<vespra::png_image_loader*>(nullptr), png); }, baseline));
  return sink == 42 ? 1 : 0;
}
