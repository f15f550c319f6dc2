/*
 * Checks how a frame is scaled and centred on a display, and how positions pass between the two.
 * Fixed cases pin the box that fit computes, then to_frame for points and to_display for
 * rectangles. The last test holds the two mappings against each other, since a repaint relies on
 * them agreeing at each pixel.
 */
#include "platform/letterbox.h"

#include <gtest/gtest.h>

#include <array>

namespace platform {
namespace {

TEST(letterbox, frame_800_by_600_on_1920_by_1080) {
  // The smaller ratio wins: 1920/800 is 2.4 and 1080/600 is 1.8, so the width is 800 * 1.8 = 1440
  // and each side bar (1920 - 1440) / 2 = 240.
  const letterbox box = letterbox::fit(800, 600, 1920, 1080);
  EXPECT_DOUBLE_EQ(box.scale, 1.8);
  EXPECT_EQ(box.left, 240);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.width, 1440);
  EXPECT_EQ(box.height, 1080);
  // Positions round down: 1679 is 1439 into the box, and 1439 / 1.8 = 799.4 gives 799. Columns 239
  // and 1680 are the first ones outside.
  const struct {
    screen_point display;
    std::optional<screen_point> frame;
  } cases[] = {
      {{240, 0}, screen_point{0, 0}},
      {{1679, 1079}, screen_point{799, 599}},
      {{960, 540}, screen_point{400, 300}},
      {{100, 500}, std::nullopt},
      {{239, 10}, std::nullopt},
      {{1680, 10}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(box.to_frame(c.display), c.frame) << c.display.x << "," << c.display.y;
}

TEST(letterbox, bars_above_and_below_for_a_wide_frame) {
  const letterbox box = letterbox::fit(1000, 200, 1000, 1000);
  EXPECT_DOUBLE_EQ(box.scale, 1.0);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 400);
  EXPECT_EQ(box.to_frame({999, 599}), (screen_point{999, 199}));
  EXPECT_EQ(box.to_frame({0, 399}), std::nullopt);
}

// An empty frame or display gives no position, even for the corner.
TEST(letterbox, nothing_maps_without_a_size) {
  EXPECT_EQ(letterbox::fit(0, 600, 1920, 1080).to_frame({0, 0}), std::nullopt);
  EXPECT_EQ(letterbox::fit(800, 600, 0, 0).to_frame({0, 0}), std::nullopt);
}

// Invalidation: the display rectangle of a frame rectangle holds exactly the
// display pixels that map into it, so a repaint misses none and takes no more.
TEST(letterbox, frame_rectangles_to_display) {
  // Both edges round up: frame column 1 spans 1.8 to 3.6, so it owns display offsets 2 and 3,
  // while column 799 starts at 1438.2 and owns only 1439. Parts outside the frame are clipped
  // first, so -50 to 50 becomes 0 to 50, 90 pixels wide.
  const struct {
    letterbox box;
    host_rect frame, display;
  } cases[] = {
      {letterbox::fit(800, 600, 1920, 1080), {0, 0, 800, 600}, {240, 0, 1440, 1080}},
      {letterbox::fit(800, 600, 1920, 1080), {0, 0, 1, 1}, {240, 0, 2, 2}},
      {letterbox::fit(800, 600, 1920, 1080), {799, 599, 1, 1}, {1679, 1079, 1, 1}},
      {letterbox::fit(800, 600, 1920, 1080), {1, 0, 1, 1}, {242, 0, 2, 2}},
      {letterbox::fit(800, 600, 1920, 1080), {-50, -50, 100, 100}, {240, 0, 90, 90}},
      {letterbox::fit(800, 600, 1920, 1080), {790, 590, 100, 100}, {1662, 1062, 18, 18}},
      {letterbox::fit(800, 600, 1920, 1080), {900, 0, 10, 10}, {}},
      {letterbox::fit(800, 600, 1920, 1080), {0, 0, 0, 10}, {}},
      {letterbox::fit(320, 240, 320, 240), {10, 20, 30, 40}, {10, 20, 30, 40}},
      {letterbox::fit(0, 0, 320, 240), {0, 0, 10, 10}, {}},
  };
  for (const auto& c : cases) {
    const host_rect got = c.box.to_display(c.frame);
    auto fields = [](const host_rect& r) { return std::array{r.x, r.y, r.width, r.height}; };
    EXPECT_EQ(fields(got), fields(c.display))
        << c.frame.x << "," << c.frame.y << " " << c.frame.width << "x" << c.frame.height << " -> " << got.x << ","
        << got.y << " " << got.width << "x" << got.height;
  }
}

// The same property, pixel by pixel, on an uneven scale.
TEST(letterbox, display_rectangle_is_what_maps_into_the_frame_rectangle) {
  // The scale is 13/5 = 2.6, which makes the width 18.2, not a whole number.
  const letterbox box = letterbox::fit(7, 5, 23, 13);
  const host_rect area{2, 1, 3, 2};
  const host_rect shown = box.to_display(area);
  // Walks the whole display, bars included, so both a missed pixel and an extra one fail.
  for (std::int32_t y = 0; y < 13; ++y)
    for (std::int32_t x = 0; x < 23; ++x) {
      const auto f = box.to_frame({x, y});
      const bool inside_area =
          f && f->x >= area.x && f->x < area.x + area.width && f->y >= area.y && f->y < area.y + area.height;
      const bool inside_shown = x >= shown.x && x < shown.x + shown.width && y >= shown.y && y < shown.y + shown.height;
      EXPECT_EQ(inside_area, inside_shown) << x << "," << y;
    }
}

}  // namespace
}  // namespace platform
