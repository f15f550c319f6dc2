// Any bytes as a member of うたわれるもの's packages: the image codec either
// refuses them or draws a canvas whose cells match its size, within the
// (lowered) caps, and writes it as a BMP, never reading outside the member.
#include "converter/extractors/leaf_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  qm::leaf_decode_state state;
  state.limits = {.canvas_cells = std::uint64_t{1} << 16, .drawn_cells = std::uint64_t{1} << 18};
  qm::leaf_canvas canvas;
  qm::init_leaf_canvas(canvas, 0x123456, &state);
  if (!qm::draw_leaf_image(canvas, std::span<const std::uint8_t>(data, size))) return 0;
  if (canvas.cells.size() != std::size_t{canvas.width} * canvas.height) std::abort();
  if (canvas.cells.size() > state.limits.canvas_cells || state.drawn > state.limits.drawn_cells) std::abort();
  if (canvas.width == 0 || canvas.height == 0 || (canvas.depth != 8 && canvas.depth != 24)) std::abort();
  if (!qm::write_leaf_bmp_to(sink, canvas)) std::abort();
  return 0;
}
