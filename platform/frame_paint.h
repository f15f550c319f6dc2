// The game's back buffer scaled for a full-screen display.
#pragma once

#include "platform/letterbox.h"
#include "platform/runner_host.h"

#include <cstdint>

namespace platform {

// Scales the frame into `out` (out_width x out_height pixels, out_pitch a
// row) as `box` places it: each display pixel takes the frame pixel that
// box.to_frame names, the bars are black. A box fitted to another frame, or
// reaching past `out`, leaves it all black.
void scale_frame(const pixel_view& frame, const letterbox& box, std::uint32_t* out, std::int32_t out_width,
                 std::int32_t out_height, std::int32_t out_pitch);

}  // namespace platform
