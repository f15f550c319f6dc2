// Where a fixed window goes on the desktop.
#pragma once

#include "platform/letterbox.h"

#include <cstdint>

namespace platform {

// The top-left corner of a window of the given outer size: centred in the
// work area (never left of or above it) when `centred`, else the screen's 0, 0.
screen_point window_origin(const host_rect& work_area, std::int32_t width, std::int32_t height, bool centred);

}  // namespace platform
