/*
 * Checks how a frame is scaled and centred on a display, and how a display point maps back to a
 * frame point, or to nothing when it falls on a bar.
 */
#include "runner/app/letterbox.h"

#include <gtest/gtest.h>

namespace vespra {
namespace {

TEST(letterbox, frame_800_by_600_on_1920_by_1080) {
  const letterbox box = letterbox::fit(800, 600, 1920, 1080);
  // The smaller ratio wins: 1920/800 is 2.4 and 1080/600 is 1.8. The width is then 800 * 1.8 =
  // 1440, which leaves (1920 - 1440) / 2 = 240 on the left.
  EXPECT_DOUBLE_EQ(box.scale, 1.8);
  EXPECT_EQ(box.left, 240);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.width, 1440);
  EXPECT_EQ(box.height, 1080);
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
  // A point is shifted by the bar, divided by the scale and cut to an integer: (1679 - 240) / 1.8
  // = 799.4 gives 799.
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

TEST(letterbox, nothing_maps_without_a_size) {
  // With a zero size on either side there is no scale to divide by, so even the corner maps to
  // nothing.
  EXPECT_EQ(letterbox::fit(0, 600, 1920, 1080).to_frame({0, 0}), std::nullopt);
  EXPECT_EQ(letterbox::fit(800, 600, 0, 0).to_frame({0, 0}), std::nullopt);
}

}  // namespace
}  // namespace vespra
