// うたわれるもの's image codec: plain, grey and palette images, run-coded
// images, layered images (a palette and run-coded parts at their own places)
// and tiled images (parts laid side by side in bands of 4096 columns). An
// image is drawn onto a canvas of 32-bit cells (blue in the low byte) and
// written as a bottom-up BMP, 24-bit or 8-bit with its palette.
//
// Every function here reads only inside the bytes it is given: a part is the
// span from its header to the end of its member, and anything that would
// reach past that refuses the image.
#pragma once

#include "platform/ui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qm {

using leaf_bytes = std::span<const std::uint8_t>;

// Bounds on the work one image may ask for; over either the image is refused.
struct leaf_limits {
  std::uint64_t canvas_cells = std::uint64_t{1} << 28;  // any one canvas, temporary ones too
  std::uint64_t drawn_cells = std::uint64_t{1} << 30;   // all canvases of one image together
};

// What the canvases of one image share.
struct leaf_decode_state {
  leaf_limits limits;
  std::uint64_t drawn = 0;
  platform::ui* ui = nullptr;  // for the out-of-canvas box; none when null
  bool outside_shown = false;  // the box was due (shown when there is a ui)
};

struct leaf_canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> cells;  // row-major, top row first
  int depth = 24;                    // of the BMP: 24, or 8 with `palette`
  std::uint32_t fill = 0;
  std::array<std::uint8_t, 1024> palette{};
  leaf_decode_state* state = nullptr;
};

// An empty canvas (0 x 0) with this fill value, sharing `state` (not owned; may be null).
void init_leaf_canvas(leaf_canvas& canvas, std::uint32_t fill, leaf_decode_state* state);
// Grows the canvas to at least w x h: old cells keep their values, new ones take the fill.
// False, the canvas unchanged, when that is over the limits.
bool resize_leaf_canvas(leaf_canvas& canvas, std::uint64_t w, std::uint64_t h);
// A cell; outside the canvas the fill value, after the box (once per image).
std::uint32_t get_leaf_canvas_cell(leaf_canvas& canvas, std::int64_t x, std::int64_t y);
// False when the cell lies outside the canvas.
bool set_leaf_canvas_cell(leaf_canvas& canvas, std::int64_t x, std::int64_t y, std::uint32_t value);

struct leaf_part_header {
  std::uint32_t width = 0;  // in a container: the number of parts
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint16_t kind = 0;
  std::uint16_t depth = 0;
};
// nullopt when the bytes cannot hold a header.
std::optional<leaf_part_header> read_leaf_part_header(leaf_bytes part);

// Where a run-coded part goes: at its header's x, y, or at 0, 0.
enum class leaf_place { own_position, origin };

// Each returns 1 when drawn, 0 when refused.
int decode_leaf_runs32(leaf_canvas& canvas, leaf_bytes part, leaf_place place = leaf_place::own_position);
int decode_leaf_indexed_runs(leaf_canvas& canvas, leaf_bytes part, std::span<const std::uint32_t, 256> palette);
// The W x H pixels at 0, 0 of a canvas grown to hold them.
int copy_leaf_raw32(leaf_canvas& canvas, leaf_bytes part);
// Index bytes stored unchanged, for an 8-bit BMP; after a 1024-byte palette when `has_palette`.
int copy_leaf_indexed8(leaf_canvas& canvas, leaf_bytes part, bool has_palette);
// Index bytes looked up in the part's own palette (which precedes them).
int copy_leaf_palette8(leaf_canvas& canvas, leaf_bytes part);
int compose_leaf_layers(leaf_canvas& canvas, leaf_bytes container);
int tile_leaf_parts(leaf_canvas& canvas, leaf_bytes container);

// Draws a whole member onto an empty canvas; 1 when it is an image of a known form, else 0.
int draw_leaf_image(leaf_canvas& canvas, leaf_bytes member);

// The BMP bytes of a canvas in order, to a stdio file; false on a write error.
bool write_leaf_bmp_to(std::FILE* file, const leaf_canvas& canvas);
// The same bytes into `bytes` (replacing what it held); false when the canvas is too
// large for a BMP.
bool leaf_bmp_bytes(const leaf_canvas& canvas, std::vector<std::uint8_t>& bytes);
// 1 written, 0 when the file cannot be created or written (nothing is left behind).
int write_leaf_canvas_bmp(const std::filesystem::path& path, const leaf_canvas& canvas);

inline std::uint32_t leaf_fill_value(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  return blue + green * 256u + red * 65536u;
}

// 1 when the member was an image and its BMP was written to `path`; 0 when it is no image
// of a known form, its drawing was refused, or the file could not be written.
int decode_leaf_image(const std::filesystem::path& path, leaf_bytes member, std::uint8_t fill_blue,
                      std::uint8_t fill_green, std::uint8_t fill_red, platform::ui* ui = nullptr,
                      const leaf_limits& limits = {});

}  // namespace qm
