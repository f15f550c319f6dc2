// The game's back buffer as the window shows it: pixels T<<24 | R<<16 | G<<8 | B,
// rows top-down. The top byte is never shown.
#pragma once

#include <cstdint>

#include "platform/letterbox.h"

namespace platform {

struct frame_view {
  const std::uint32_t* pixels = nullptr;
  std::int32_t width = 0, height = 0;
  std::int32_t pitch = 0;  // pixels from one row to the next
  bool empty() const { return !pixels || width < 1 || height < 1; }
};

// Scales the frame into `out` (out_width x out_height pixels, out_pitch a
// row) as `box` places it: each display pixel takes the frame pixel that
// box.to_frame names, the bars are black. `box` must be fitted to this frame
// and to an area no larger than `out`.
void scale_frame(const frame_view& frame, const letterbox& box, std::uint32_t* out, std::int32_t out_width,
                 std::int32_t out_height, std::int32_t out_pitch);

}  // namespace platform
