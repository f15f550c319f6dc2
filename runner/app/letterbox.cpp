/*
 * Fits a frame into a display at one scale, centred with bars, and maps display points back to
 * frame pixels.
 */
#include "runner/app/letterbox.h"

#include <algorithm>
#include <cmath>

namespace vespra {

letterbox letterbox::fit(std::int32_t frame_width, std::int32_t frame_height, std::int32_t display_width,
                         std::int32_t display_height) {
  letterbox box;
  if (frame_width < 1 || frame_height < 1 || display_width < 1 || display_height < 1) return box;
  box.frame_width = frame_width;
  box.frame_height = frame_height;
  // The smaller ratio wins so that both sides fit: 800x600 on 1920x1080 takes 1.8, giving
  // 1440x1080 with left at 240.
  box.scale =
      std::min(static_cast<double>(display_width) / frame_width, static_cast<double>(display_height) / frame_height);
  // A very thin frame could round to 0, so at least one pixel is kept.
  box.width = std::clamp(static_cast<std::int32_t>(std::lround(frame_width * box.scale)), 1, display_width);
  box.height = std::clamp(static_cast<std::int32_t>(std::lround(frame_height * box.scale)), 1, display_height);
  box.left = (display_width - box.width) / 2;
  box.top = (display_height - box.height) / 2;
  return box;
}

std::optional<screen_point> letterbox::to_frame(screen_point display) const {
  const std::int32_t x = display.x - left;
  const std::int32_t y = display.y - top;
  // Points on the bars have no frame pixel. This also returns before a division by a zero width or
  // height.
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  // Integer steps, so that the last display pixel maps to the last frame pixel.
  return screen_point{static_cast<std::int32_t>(static_cast<std::int64_t>(x) * frame_width / width),
                      static_cast<std::int32_t>(static_cast<std::int64_t>(y) * frame_height / height)};
}

}  // namespace vespra
