// The frame scaled to a display keeping its aspect, between black bars.
#pragma once

#include "platform/runner_host.h"

#include <cstdint>
#include <optional>

namespace platform {

struct screen_point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const screen_point&, const screen_point&) = default;
};

struct letterbox {
  double scale = 1;
  std::int32_t left = 0;               // bar width on each side
  std::int32_t top = 0;                // bar height above and below
  std::int32_t width = 0, height = 0;  // the scaled frame
  std::int32_t frame_width = 0, frame_height = 0;

  // The largest scale at which the frame fits the display, centred.
  static letterbox fit(std::int32_t frame_width, std::int32_t frame_height, std::int32_t display_width,
                       std::int32_t display_height);

  // The frame point under a display point; none on a bar.
  std::optional<screen_point> to_frame(screen_point display) const;
  // The display pixels that show the frame rectangle `area` (clipped to the
  // frame): exactly those that to_frame maps into it. Empty when none.
  host_rect to_display(const host_rect& area) const;
};

}  // namespace platform
