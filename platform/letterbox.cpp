/*
 * Fits a frame into a display and converts points and rectangles between the two. fit() works out
 * the box once; to_frame() and to_display() then use its integer sizes and offsets, not scale, so
 * their roundings match.
 */
#include "platform/letterbox.h"

#include <algorithm>
#include <cmath>

namespace platform {

letterbox letterbox::fit(std::int32_t frame_width, std::int32_t frame_height, std::int32_t display_width,
                         std::int32_t display_height) {
  letterbox box;
  // A size below 1 leaves the default box, whose zero sizes make both conversions return nothing
  // before they divide.
  if (frame_width < 1 || frame_height < 1 || display_width < 1 || display_height < 1) return box;
  box.frame_width = frame_width;
  box.frame_height = frame_height;
  box.scale =
      std::min(static_cast<double>(display_width) / frame_width, static_cast<double>(display_height) / frame_height);
  // A very thin frame can round to 0, so one pixel is kept: 1000x1 on 100x100 has scale 0.1 and
  // height 0, raised to 1.
  box.width = std::clamp(static_cast<std::int32_t>(std::lround(frame_width * box.scale)), 1, display_width);
  box.height = std::clamp(static_cast<std::int32_t>(std::lround(frame_height * box.scale)), 1, display_height);
  box.left = (display_width - box.width) / 2;
  box.top = (display_height - box.height) / 2;
  return box;
}

std::optional<screen_point> letterbox::to_frame(screen_point display) const {
  const std::int32_t x = display.x - left;
  const std::int32_t y = display.y - top;
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  // Integer steps, so that the last display pixel maps to the last frame pixel.
  return screen_point{static_cast<std::int32_t>(static_cast<std::int64_t>(x) * frame_width / width),
                      static_cast<std::int32_t>(static_cast<std::int64_t>(y) * frame_height / height)};
}

host_rect letterbox::to_display(const host_rect& area) const {
  if (frame_width < 1 || frame_height < 1) return {};
  const std::int64_t x0 = std::clamp<std::int64_t>(area.x, 0, frame_width);
  const std::int64_t y0 = std::clamp<std::int64_t>(area.y, 0, frame_height);
  // Widened before adding, so x + width cannot overflow; a negative width counts as 0.
  const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t{area.x} + std::max(area.width, 0), 0, frame_width);
  const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t{area.y} + std::max(area.height, 0), 0, frame_height);
  if (x0 >= x1 || y0 >= y1) return {};
  // Display pixel d shows frame pixel d * frame / scaled (rounded down), so the
  // first display pixel of frame pixel f is f * scaled / frame rounded up.
  auto first = [](std::int64_t f, std::int64_t scaled, std::int64_t frame) { return (f * scaled + frame - 1) / frame; };
  // The right edge is exclusive. With 3 frame pixels shown on 5, frame pixel 1 runs from 2 up to
  // 4: display pixels 2 and 3. When shrinking, both edges can coincide, leaving zero width.
  const std::int64_t left_edge = first(x0, width, frame_width), right_edge = first(x1, width, frame_width);
  const std::int64_t top_edge = first(y0, height, frame_height), bottom_edge = first(y1, height, frame_height);
  return {static_cast<std::int32_t>(left + left_edge), static_cast<std::int32_t>(top + top_edge),
          static_cast<std::int32_t>(right_edge - left_edge), static_cast<std::int32_t>(bottom_edge - top_edge)};
}

}  // namespace platform
