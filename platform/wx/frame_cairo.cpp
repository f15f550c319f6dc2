/*
 * Copies a pixel buffer to a cairo context and blackens the area outside it. Both functions use
 * the SOURCE operator, which replaces what was there instead of blending, and restore the caller's
 * operator and source afterwards.
 */
#include "platform/wx/frame_cairo.h"

#include <cairo.h>

#include <algorithm>

namespace platform::wx {

void paint_frame(cairo_t* cr, const pixel_view& frame, std::int32_t x, std::int32_t y) {
  if (frame.empty()) return;
  // cairo only reads a source surface.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels)),
                                          CAIRO_FORMAT_RGB24, frame.width, frame.height, frame.pitch * 4);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_rectangle(cr, x, y, frame.width, frame.height);
  cairo_fill(cr);
  cairo_restore(cr);
  // The surface only borrowed the frame's pixels, so they outlive it.
  cairo_surface_destroy(surface);
}

void paint_black_beyond(cairo_t* cr, std::int32_t frame_width, std::int32_t frame_height, std::int32_t width,
                        std::int32_t height) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (width > frame_width) cairo_rectangle(cr, frame_width, 0, width - frame_width, height);
  // Stops at the right strip, which already has full height: a 640x480 frame in 800x600 leaves
  // 160x600 and 640x120.
  if (height > frame_height) cairo_rectangle(cr, 0, frame_height, std::min(frame_width, width), height - frame_height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace platform::wx
