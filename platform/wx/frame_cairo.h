// Painting the back buffer through cairo, the toolkit's own drawing layer.
#pragma once

#include "platform/frame_paint.h"

#include <cstdint>

typedef struct _cairo cairo_t;

namespace platform::wx {

// The frame at (x, y), copied as it is: its layout is cairo's RGB24 (the top
// byte unused), so no pixel is converted by hand.
void paint_frame(cairo_t* cr, const pixel_view& frame, std::int32_t x, std::int32_t y);

// Black over the part of a width x height area that a frame_width x
// frame_height frame at 0, 0 leaves.
void paint_black_beyond(cairo_t* cr, std::int32_t frame_width, std::int32_t frame_height, std::int32_t width,
                        std::int32_t height);

}  // namespace platform::wx
