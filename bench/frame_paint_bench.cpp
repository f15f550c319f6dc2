// The game window's paint, each beside a memcpy of the same bytes in the same
// run: the 800 x 600 back buffer painted one to one through cairo onto a
// window-sized surface, and full screen on 1920 x 1080: the frame scaled
// between black bars, then that picture painted.
#include "platform/frame_paint.h"

#include "platform/letterbox.h"
#include "platform/wx/frame_cairo.h"
#include "tests/support/shared/bench_timing.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using test_support::best_of_turns;

constexpr int turns = 30;
// Takes a pixel of each result, so the compiler can't drop the timed work as unused.
unsigned sink = 0;

// A cairo image surface drawing straight into its own vector. Cairo keeps the raw pointer, so
// pixels must not be resized while the surface lives.
struct surface {
  std::vector<std::uint32_t> pixels;
  cairo_surface_t* target;
  cairo_t* cr;
  surface(std::int32_t width, std::int32_t height) : pixels(std::size_t(width) * height) {
    // RGB24 takes four bytes a pixel with the top one unused, so a row is width * 4 bytes without
    // padding: 3,200 for 800 pixels.
    target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24,
                                                 width, height, width * 4);
    cr = cairo_create(target);
  }
  // The body runs before the members are destroyed, so cairo lets go of the pixels before the
  // vector frees them.
  ~surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  }
  // Cairo may hold drawing back; the flush completes it in pixels, which must happen before they
  // are read directly and belongs in the measured time.
  void flush() {
    cairo_surface_flush(target);
    sink += pixels[pixels.size() / 2];
  }
};

// Expects our time first and memcpy's second, in seconds: 0.0006 and 0.0004 print as 0.600 ms and
// 1.50x, within an aim of 2. Missing the aim marks the line but leaves the exit status alone.
void report(const char* what, std::pair<double, double> times, std::size_t bytes, double aim) {
  const double ratio = times.first / times.second;
  std::printf("%s: %.3f ms, %.2fx memcpy of %zu bytes (%.3f ms), aim <= %.0f%s\n", what, times.first * 1e3, ratio,
              bytes, times.second * 1e3, aim, ratio <= aim ? "" : "  ** over **");
}

}  // namespace

int main() {
  constexpr std::int32_t width = 800, height = 600, display_width = 1920, display_height = 1080;
  std::mt19937 rng(1920);
  std::vector<std::uint32_t> back(std::size_t(width) * height);
  for (auto& p : back) p = rng();  // the T byte set too: the paint ignores it
  const platform::pixel_view frame{back.data(), width, height, width};

  {
    surface window(width, height);
    const std::size_t bytes = back.size() * 4;
    std::vector<std::uint32_t> to(back.size());
    report("paint 800 x 600 one to one",
           best_of_turns(
               turns, [] {},
               [&] {
                 platform::wx::paint_frame(window.cr, frame, 0, 0);
                 window.flush();
               },
               [&] {
                 std::memcpy(to.data(), back.data(), bytes);
                 sink += to[to.size() / 2];
               }),
           bytes, 2);
  }
  {
    // The height limits the scale: 1080 / 600 = 1.8 against 1920 / 800 = 2.4. A picture keeping
    // its shape is then 1,440 wide, which leaves 480 columns for the bars.
    const auto box = platform::letterbox::fit(width, height, display_width, display_height);
    std::vector<std::uint32_t> scaled(std::size_t(display_width) * display_height), from(scaled.size()),
        to(scaled.size());
    const std::size_t bytes = scaled.size() * 4;
    // Shared by both full-screen reports. It copies the whole display, 8,294,400 bytes, not the
    // smaller source frame, so the ratios are per byte of output.
    auto baseline = [&] {
      std::memcpy(to.data(), from.data(), bytes);
      sink += to[to.size() / 2];
    };
    report("scale 800 x 600 to 1920 x 1080 with bars",
           best_of_turns(
               turns, [] {},
               [&] {
                 platform::scale_frame(frame, box, scaled.data(), display_width, display_height, display_width);
                 sink += scaled[scaled.size() / 2];
               },
               baseline),
           bytes, 10);
    surface display(display_width, display_height);
    // Repeats the scaling inside the timed part, so the difference from the report above is
    // roughly the cost of the paint alone.
    report("full-screen paint (scale, then paint 1920 x 1080)",
           best_of_turns(
               turns, [] {},
               [&] {
                 platform::scale_frame(frame, box, scaled.data(), display_width, display_height, display_width);
                 platform::wx::paint_frame(display.cr, {scaled.data(), display_width, display_height, display_width}, 0,
                                           0);
                 display.flush();
               },
               baseline),
           bytes, 10);
  }
  // The exit status depends on sink only to keep it in use; the value 1 has no meaning of its own.
  return sink == 1 ? 1 : 0;
}
