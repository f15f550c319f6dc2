/*
 * Paints a frame into a display buffer by picking one source pixel for each display pixel, without
 * blending. The box is checked first, a table of source columns is built once, and rows then go
 * top to bottom. Rows that map to the same source row as the one before are copied from the output
 * just written, so the order matters.
 */
#include "platform/frame_paint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

void scale_frame(const pixel_view& frame, const letterbox& box, std::uint32_t* out, std::int32_t out_width,
                 std::int32_t out_height, std::int32_t out_pitch) {
  if (!out || out_width < 1 || out_height < 1) return;
  auto row_of = [&](std::int32_t y) { return out + std::int64_t{y} * out_pitch; };
  const bool drawable = !frame.empty() && box.frame_width == frame.width && box.frame_height == frame.height &&
                        box.left >= 0 && box.top >= 0 && box.left + box.width <= out_width &&
                        box.top + box.height <= out_height;
  if (!drawable) {
    for (std::int32_t y = 0; y < out_height; ++y) std::fill_n(row_of(y), out_width, 0u);
    return;
  }
  // The source column of every display column, found once per paint.
  std::vector<std::int32_t> columns(static_cast<std::size_t>(box.width));
  // A frame 640 wide in a box 1280 wide: x = 1279 gives 639, so the last column stays inside the
  // frame.
  for (std::int32_t x = 0; x < box.width; ++x)
    columns[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(std::int64_t{x} * frame.width / box.width);
  const std::int32_t right = box.left + box.width;
  const std::int32_t bottom = box.top + box.height;
  // -1 matches no source row, so the first row inside the box is scaled before last_row is ever
  // read.
  std::int32_t last_source = -1;
  const std::uint32_t* last_row = nullptr;
  for (std::int32_t y = 0; y < out_height; ++y) {
    std::uint32_t* row = row_of(y);
    if (y < box.top || y >= bottom) {
      std::fill_n(row, out_width, 0u);
      continue;
    }
    std::fill_n(row, box.left, 0u);
    std::fill_n(row + right, out_width - right, 0u);
    const auto source = static_cast<std::int32_t>(std::int64_t{y - box.top} * frame.height / box.height);
    std::uint32_t* to = row + box.left;
    if (source == last_source) {
      // An enlarged frame repeats rows: copy the one already scaled.
      std::memcpy(to, last_row, sizeof(std::uint32_t) * static_cast<std::size_t>(box.width));
      continue;
    }
    const std::uint32_t* from = frame.pixels + std::int64_t{source} * frame.pitch;
    const std::int32_t* column = columns.data();
    for (std::int32_t x = 0; x < box.width; ++x) to[x] = from[column[x]];
    last_source = source;
    last_row = to;
  }
}

}  // namespace platform
