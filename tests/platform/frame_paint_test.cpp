/*
 * Checks the arithmetic that puts a frame on a display. A letterbox fitted to the frame and
 * display sizes drives scale_frame, and its to_frame mapping serves as the reference for each
 * output pixel, so the picture and the mouse cannot drift apart. Mismatched input must give a
 * black display, and the last test checks where a window is placed in the work area.
 */
#include "platform/frame_paint.h"

#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

// A frame whose every pixel names its place, with a T byte the scaler keeps
// (the paint never shows it) and a pitch wider than the rows.
struct test_frame {
  // The pitch counts pixels, not bytes.
  std::int32_t width, height, pitch;
  std::vector<std::uint32_t> pixels;
  // Padding pixels hold 0xDEAD, so a scaler that reads past a row's end yields a value no real
  // pixel has.
  test_frame(std::int32_t w, std::int32_t h, std::int32_t p) : width(w), height(h), pitch(p), pixels(p * h, 0xDEADu) {
    // x takes the low 12 bits and y the next 12, so pixels stay distinct up to 4096 by 4096. For
    // example, x = 5, y = 2 gives 0x7F002005.
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) pixels[y * p + x] = 0x7F000000u | std::uint32_t(y) << 12 | std::uint32_t(x);
  }
  // The view borrows the vector's memory, so the frame must outlive it.
  pixel_view view() const { return {pixels.data(), width, height, pitch}; }
};

TEST(frame_paint, each_display_pixel_shows_what_the_mouse_maps_to) {
  const struct {
    std::int32_t width, height, display_width, display_height;
  } cases[] = {
      {8, 6, 19, 11},    // enlarged, bars left and right, uneven steps
      {10, 2, 10, 10},   // bars above and below
      {16, 12, 16, 12},  // one to one
      {20, 15, 7, 9},    // reduced
      {800, 600, 1920, 1080},
  };
  for (const auto& c : cases) {
    // Frame and output get different paddings, 3 and 5 pixels, so mixing up the two pitches or
    // using a width instead shows.
    const test_frame frame(c.width, c.height, c.width + 3);
    const letterbox box = letterbox::fit(c.width, c.height, c.display_width, c.display_height);
    const std::int32_t out_pitch = c.display_width + 5;
    std::vector<std::uint32_t> out(out_pitch * c.display_height, 0xAAAAAAAAu);
    scale_frame(frame.view(), box, out.data(), c.display_width, c.display_height, out_pitch);
    int wrong = 0;
    for (std::int32_t y = 0; y < c.display_height; ++y)
      for (std::int32_t x = 0; x < c.display_width; ++x) {
        // A point in the bars maps to no frame pixel, and there the output must be 0.
        const auto f = box.to_frame({x, y});
        const std::uint32_t want = f ? frame.pixels[f->y * frame.pitch + f->x] : 0u;
        // All mismatches are counted, but only the first four are reported, to keep a broken
        // scaler from flooding the log.
        if (out[y * out_pitch + x] != want && ++wrong < 5)
          ADD_FAILURE() << c.width << "x" << c.height << " on " << c.display_width << "x" << c.display_height << " at "
                        << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    // Past the row's end the output is not touched.
    EXPECT_EQ(out[c.display_width], 0xAAAAAAAAu);
  }
}

TEST(frame_paint, a_frame_that_does_not_fit_paints_black) {
  const test_frame frame(8, 6, 8);
  const struct {
    const char* what;
    pixel_view view;
    letterbox box;
  } cases[] = {
      {"no pixels", pixel_view{nullptr, 8, 6, 8}, letterbox::fit(8, 6, 16, 12)},
      {"box of another frame", frame.view(), letterbox::fit(4, 3, 16, 12)},
      {"box of a larger display", frame.view(), letterbox::fit(8, 6, 32, 24)},
  };
  for (const auto& c : cases) {
    // The filler is not black, so the output passes only if all of it was written, even when the
    // frame cannot be drawn.
    std::vector<std::uint32_t> out(16 * 12, 0x12345678u);
    scale_frame(c.view, c.box, out.data(), 16, 12, 16);
    EXPECT_EQ(out, std::vector<std::uint32_t>(16 * 12, 0u)) << c.what;
  }
}

// Centring works per axis from the work area's own corner: 64 + (1216 - 800) / 2 is 272. Odd gaps
// fit halving each length first: 800 / 2 - 629 / 2 is 400 - 314 = 86. A window larger than the
// area starts at the area's corner, and one that is not centred goes to 0, 0 whatever the area.
TEST(window_placement, centred_in_the_work_area_or_at_the_corner) {
  const struct {
    const char* what;
    host_rect work;
    std::int32_t width, height;
    bool centred;
    screen_point origin;
  } cases[] = {
      {"centred", {0, 0, 1280, 800}, 806, 629, true, {237, 86}},
      {"panel on the left and top", {64, 27, 1216, 773}, 800, 600, true, {272, 113}},
      {"work area narrower than the window", {30, 10, 700, 500}, 800, 600, true, {30, 10}},
      {"not centred", {64, 27, 1216, 773}, 800, 600, false, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(window_origin(c.work, c.width, c.height, c.centred), c.origin) << c.what;
}

}  // namespace
}  // namespace platform
