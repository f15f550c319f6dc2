#include "converter/extractors/leaf_image.h"

#include "common/bmp_header.h"
#include "common/byte_order.h"
#include "converter/extractors/leaf_image_format.h"
#include "converter/toolkit/staged_output.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

namespace qm {

using namespace leaf_image_format;

namespace {

std::uint32_t le32_at(leaf_bytes b, std::size_t at) { return common::read_le32(b.data() + at); }
std::uint16_t le16_at(leaf_bytes b, std::size_t at) { return common::read_le16(b.data() + at); }

// [at, at + n) inside the bytes, in 64 bits.
bool fits(leaf_bytes b, std::uint64_t at, std::uint64_t n) { return at <= b.size() && n <= b.size() - at; }

std::uint64_t canvas_cap(const leaf_canvas& c) {
  return c.state ? c.state->limits.canvas_cells : leaf_limits{}.canvas_cells;
}

// Counts `cells` against the image's drawing budget.
bool charge(const leaf_canvas& c, std::uint64_t cells) {
  if (!c.state) return true;
  leaf_decode_state& s = *c.state;
  if (s.drawn > s.limits.drawn_cells || cells > s.limits.drawn_cells - s.drawn) return false;
  s.drawn += cells;
  return true;
}

// w x h cells, when a canvas may have that many.
std::optional<std::uint64_t> area_within_cap(const leaf_canvas& c, std::uint64_t w, std::uint64_t h) {
  if (w > 0xFFFFFFFFu || h > 0xFFFFFFFFu) return std::nullopt;
  const std::uint64_t cap = canvas_cap(c);
  if (h != 0 && w > cap / h) return std::nullopt;
  return w * h;
}

void pixels_from_le32(std::uint32_t* dest, const std::uint8_t* src, std::size_t n) {
  if (n == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dest, src, n * 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dest[i] = common::read_le32(src + 4 * i);
  }
}

// Copies a w x h block of cells onto the canvas at (x, y), which the caller has grown to hold it.
void place_cells(leaf_canvas& canvas, const std::uint32_t* cells, std::uint64_t w, std::uint64_t h, std::uint64_t x,
                 std::uint64_t y) {
  if (w == 0) return;
  for (std::uint64_t row = 0; row < h; ++row)
    std::memcpy(canvas.cells.data() + (y + row) * canvas.width + x, cells + row * w, w * sizeof(std::uint32_t));
}

// Where a part is drawn before it lands on its destination. The system draws each
// part on a temporary canvas of the fill colour and copies all of it; where the
// destination's rectangle holds only the fill anyway (`blank`), drawing straight
// into it gives the same cells without the copy.
class part_surface {
 public:
  part_surface(leaf_canvas& dest, std::uint64_t x, std::uint64_t y, std::uint32_t w, std::uint32_t h, bool blank)
      : dest_(dest), x_(x), y_(y), w_(w), h_(h), direct_(blank) {}

  bool open() {
    const auto area = area_within_cap(dest_, w_, h_);
    if (!area || !charge(dest_, *area)) return false;
    area_ = *area;
    if (direct_) {
      if (!resize_leaf_canvas(dest_, x_ + w_, y_ + h_)) return false;
      stride_ = dest_.width;
      if (area_ != 0) base_ = dest_.cells.data() + y_ * stride_ + x_;
      return true;
    }
    own_.assign(area_, dest_.fill);
    stride_ = w_;
    base_ = own_.data();
    return true;
  }
  std::int64_t area() const { return static_cast<std::int64_t>(area_); }

  // n 32-bit pixels from `src` at cells cursor.. of the part (inside it).
  void store_pixels(std::int64_t cursor, const std::uint8_t* src, std::uint64_t n) {
    if (stride_ == w_) return pixels_from_le32(base_ + cursor, src, n);
    while (n > 0) {
      const std::uint64_t row = static_cast<std::uint64_t>(cursor) / w_, col = static_cast<std::uint64_t>(cursor) % w_;
      const std::uint64_t k = std::min<std::uint64_t>(n, w_ - col);
      pixels_from_le32(base_ + row * stride_ + col, src, k);
      src += 4 * k;
      cursor += static_cast<std::int64_t>(k);
      n -= k;
    }
  }
  std::uint32_t& cell(std::int64_t cursor) {
    if (stride_ == w_) return base_[cursor];
    const std::uint64_t row = static_cast<std::uint64_t>(cursor) / w_, col = static_cast<std::uint64_t>(cursor) % w_;
    return base_[row * stride_ + col];
  }

  // Copies the part, untouched cells included, onto the destination.
  bool place() {
    if (direct_) return true;
    if (!resize_leaf_canvas(dest_, x_ + w_, y_ + h_) || !charge(dest_, area_)) return false;
    place_cells(dest_, own_.data(), w_, h_, x_, y_);
    return true;
  }

 private:
  leaf_canvas& dest_;
  std::uint64_t x_, y_;
  std::uint32_t w_, h_;
  bool direct_;
  std::uint64_t area_ = 0;
  std::uint64_t stride_ = 0;
  std::uint32_t* base_ = nullptr;
  std::vector<std::uint32_t> own_;
};

// True when the canvas has no cells yet: whatever is drawn first lands on fill alone.
bool blank(const leaf_canvas& c) { return c.cells.empty(); }

// A run-coded part at (x, y); `on_blank`: the destination's rectangle holds only the fill.
int draw_runs32(leaf_canvas& canvas, leaf_bytes part, std::uint64_t x, std::uint64_t y, bool on_blank);

// The cursor's move for an advance field: rows x W + columns, where columns of
// `span` - W or more count as a move to the left.
std::int64_t advance(std::uint32_t rows, std::uint32_t columns, std::uint32_t span, std::uint32_t w) {
  std::int64_t c = columns;
  if (static_cast<std::int64_t>(columns) >= static_cast<std::int64_t>(span) - w) c -= span;
  return static_cast<std::int64_t>(rows) * w + c;
}

// The offset of part i of a container, as a span to the member's end; nullopt when it is
// not inside.
std::optional<leaf_bytes> container_part(leaf_bytes container, std::uint32_t n, std::uint32_t i) {
  const std::uint64_t table_end = part_header_size + 4ull * n;
  const std::uint64_t start = table_end + le32_at(container, part_header_size + 4ull * i);
  if (!fits(container, start, part_header_size)) return std::nullopt;
  return container.subspan(start);
}

// The part count of a container whose offset table lies inside it; 0 when none.
std::uint32_t container_count(leaf_bytes container) {
  auto h = read_leaf_part_header(container);
  if (!h || h->width == 0 || !fits(container, part_header_size, 4ull * h->width)) return 0;
  return h->width;
}

bool is_runs32(const leaf_part_header& h) { return h.kind == kind_runs && h.depth == 32; }
bool is_palette_part(const leaf_part_header& h) { return h.kind == kind_palette && h.depth == 32; }
bool is_indexed_runs(const leaf_part_header& h) {
  return (h.kind & kind_bit_indexed_runs) != 0 && h.depth == depth_indexed_runs;
}

struct extent {
  std::uint64_t w = 0, h = 0;
};

// The size a layered image's canvas grows to, read from its part headers alone; nullopt
// for a container that cannot be drawn (so no canvas is sized for nothing).
std::optional<extent> layers_extent(leaf_bytes container) {
  const std::uint32_t n = container_count(container);
  if (n == 0) return std::nullopt;
  extent e;
  bool palette = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto part = container_part(container, n, i);
    if (!part) return std::nullopt;
    const leaf_part_header h = *read_leaf_part_header(*part);
    if (is_runs32(h)) {
    } else if (is_palette_part(h)) {
      if (!fits(*part, part_header_size, palette_bytes)) return std::nullopt;
      palette = true;
      continue;
    } else if (is_indexed_runs(h)) {
      if (!palette || h.width == 0 || h.width > indexed_runs_max_width) return std::nullopt;
    } else {
      return std::nullopt;
    }
    e.w = std::max<std::uint64_t>(e.w, std::uint64_t{h.x} + h.width);
    e.h = std::max<std::uint64_t>(e.h, std::uint64_t{h.y} + h.height);
  }
  return e;
}

// The size of one tile of a tiled image, from its headers.
std::optional<extent> tile_extent(leaf_bytes part) {
  const leaf_part_header h = *read_leaf_part_header(part);
  if (is_runs32(h)) return extent{h.width, h.height};
  if (h.kind & kind_bit_layered) return layers_extent(part);
  if (h.kind == kind_plain && h.depth == 32) return extent{h.width, h.height};
  if ((h.kind == kind_plain || h.kind == kind_palette_image) && h.depth == 8) return extent{h.width, h.height};
  return std::nullopt;
}

int draw_tile(leaf_canvas& tile, leaf_bytes part) {
  const leaf_part_header h = *read_leaf_part_header(part);
  if (is_runs32(h)) return decode_leaf_runs32(tile, part, leaf_place::origin);
  if (h.kind & kind_bit_layered) return compose_leaf_layers(tile, part);
  if (h.kind == kind_plain && h.depth == 32) return copy_leaf_raw32(tile, part);
  return copy_leaf_palette8(tile, part);
}

}  // namespace

void init_leaf_canvas(leaf_canvas& canvas, std::uint32_t fill, leaf_decode_state* state) {
  canvas.width = canvas.height = 0;
  canvas.cells.clear();
  canvas.depth = 24;
  canvas.fill = fill;
  canvas.palette.fill(0);
  canvas.state = state;
}

bool resize_leaf_canvas(leaf_canvas& canvas, std::uint64_t w, std::uint64_t h) {
  const std::uint64_t nw = std::max<std::uint64_t>(canvas.width, w);
  const std::uint64_t nh = std::max<std::uint64_t>(canvas.height, h);
  if (nw == canvas.width && nh == canvas.height) return true;
  const auto area = area_within_cap(canvas, nw, nh);
  if (!area || !charge(canvas, *area)) return false;
  // Reuse the array where no cell moves: nothing kept yet, or rows added below.
  if (canvas.cells.empty()) {
    canvas.cells.assign(*area, canvas.fill);
  } else if (nw == canvas.width) {
    canvas.cells.resize(*area, canvas.fill);
  } else {
    std::vector<std::uint32_t> cells(*area, canvas.fill);
    for (std::uint64_t row = 0; row < canvas.height; ++row)
      std::memcpy(cells.data() + row * nw, canvas.cells.data() + row * canvas.width,
                  canvas.width * sizeof(std::uint32_t));
    canvas.cells = std::move(cells);
  }
  canvas.width = static_cast<std::uint32_t>(nw);
  canvas.height = static_cast<std::uint32_t>(nh);
  return true;
}

std::uint32_t get_leaf_canvas_cell(leaf_canvas& canvas, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) {
    leaf_decode_state* s = canvas.state;
    if (s && !s->outside_shown) {
      s->outside_shown = true;
      if (s->ui) s->ui->message_box("パラメータの一部が不正、または対応していません", "Err", platform::mb_ok);
    }
    return canvas.fill;
  }
  return canvas.cells[static_cast<std::uint64_t>(y) * canvas.width + static_cast<std::uint64_t>(x)];
}

bool set_leaf_canvas_cell(leaf_canvas& canvas, std::int64_t x, std::int64_t y, std::uint32_t value) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return false;
  canvas.cells[static_cast<std::uint64_t>(y) * canvas.width + static_cast<std::uint64_t>(x)] = value;
  return true;
}

std::optional<leaf_part_header> read_leaf_part_header(leaf_bytes part) {
  if (part.size() < part_header_size) return std::nullopt;
  leaf_part_header h;
  h.width = le32_at(part, part_width_at);
  h.height = le32_at(part, part_height_at);
  h.x = le32_at(part, part_x_at);
  h.y = le32_at(part, part_y_at);
  h.kind = le16_at(part, part_kind_at);
  h.depth = le16_at(part, part_depth_at);
  return h;
}

int decode_leaf_runs32(leaf_canvas& canvas, leaf_bytes part, leaf_place place) {
  const auto h = read_leaf_part_header(part);
  if (!h) return 0;
  const bool own = place == leaf_place::own_position;
  return draw_runs32(canvas, part, own ? h->x : 0, own ? h->y : 0, blank(canvas));
}

namespace {

int draw_runs32(leaf_canvas& canvas, leaf_bytes part, std::uint64_t x, std::uint64_t y, bool on_blank) {
  const leaf_part_header h = *read_leaf_part_header(part);
  const std::uint32_t w = h.width;
  part_surface surface(canvas, x, y, w, h.height, on_blank);
  if (!surface.open()) return 0;
  const std::int64_t area = surface.area();

  std::size_t pos = part_header_size;
  std::int64_t cursor = 0;
  for (;;) {
    if (!fits(part, pos, 4)) return 0;  // the data end without their end mark
    const std::uint32_t word = le32_at(part, pos);
    pos += 4;
    if (word == run_marker) continue;
    if (word == run_end) break;
    cursor += advance(word & 0xFF, word >> 16, 65536, w);
    if (!fits(part, pos, 4)) return 0;
    const std::uint32_t n = le32_at(part, pos);
    pos += 4;
    if (n < 1 || n > w) return 0;
    if (!fits(part, pos, 4ull * n)) return 0;
    if (cursor < 0 || cursor > area - n) return 0;
    surface.store_pixels(cursor, part.data() + pos, n);
    cursor += n;
    pos += 4ull * n;
  }
  return surface.place() ? 1 : 0;
}

}  // namespace

int decode_leaf_indexed_runs(leaf_canvas& canvas, leaf_bytes part, std::span<const std::uint32_t, 256> palette) {
  const auto h = read_leaf_part_header(part);
  if (!h) return 0;
  const std::uint32_t w = h->width;
  if (w < 1 || w > indexed_runs_max_width) return 0;
  part_surface surface(canvas, h->x, h->y, w, h->height, blank(canvas));
  if (!surface.open()) return 0;
  const std::int64_t area = surface.area();

  std::size_t pos = part_header_size;
  std::int64_t cursor = 0;
  bool packed = false;
  for (;;) {
    if (!fits(part, pos, 4)) return 0;
    const std::uint32_t control = le32_at(part, pos);
    if (control == run_end) break;
    pos += 4;
    cursor += advance(control & 0xFF, control >> 21, 2048, w);
    if (control & (1u << 19)) packed = !packed;
    if (control & (1u << 8)) return 0;
    const std::uint32_t count = (control >> 9) & 0x7F;
    const std::size_t step = packed ? 1 : 2;
    if (count == 0) continue;
    if (!fits(part, pos, std::uint64_t{count} * step)) return 0;
    if (cursor < 0 || cursor > area - count) return 0;
    for (std::uint32_t i = 0; i < count; ++i, pos += step)
      surface.cell(cursor++) = palette[part[packed ? pos : pos + 1]];
  }
  return surface.place() ? 1 : 0;
}

int copy_leaf_raw32(leaf_canvas& canvas, leaf_bytes part) {
  const auto h = read_leaf_part_header(part);
  if (!h) return 0;
  const auto area = area_within_cap(canvas, h->width, h->height);
  if (!area || !fits(part, part_header_size, 4 * *area) || !resize_leaf_canvas(canvas, h->width, h->height)) return 0;
  if (*area == 0) return 1;
  for (std::uint64_t row = 0; row < h->height; ++row)
    pixels_from_le32(canvas.cells.data() + row * canvas.width, part.data() + part_header_size + 4 * row * h->width,
                     h->width);
  return 1;
}

int copy_leaf_indexed8(leaf_canvas& canvas, leaf_bytes part, bool has_palette) {
  const auto h = read_leaf_part_header(part);
  if (!h) return 0;
  const std::size_t at = part_header_size + (has_palette ? palette_bytes : 0);
  const auto area = area_within_cap(canvas, h->width, h->height);
  if (!area || !fits(part, at, *area) || !resize_leaf_canvas(canvas, h->width, h->height)) return 0;
  if (*area == 0) return 1;
  const std::uint8_t* src = part.data() + at;
  for (std::uint64_t row = 0; row < h->height; ++row) {
    std::uint32_t* dest = canvas.cells.data() + row * canvas.width;
    for (std::uint32_t col = 0; col < h->width; ++col) dest[col] = *src++;
  }
  return 1;
}

int copy_leaf_palette8(leaf_canvas& canvas, leaf_bytes part) {
  const auto h = read_leaf_part_header(part);
  if (!h) return 0;
  const std::size_t at = part_header_size + palette_bytes;
  const auto area = area_within_cap(canvas, h->width, h->height);
  if (!area || !fits(part, at, *area) || !resize_leaf_canvas(canvas, h->width, h->height)) return 0;
  if (*area == 0) return 1;
  std::uint32_t palette[256];
  for (std::size_t i = 0; i < 256; ++i) palette[i] = le32_at(part, part_header_size + 4 * i);
  const std::uint8_t* src = part.data() + at;
  for (std::uint64_t row = 0; row < h->height; ++row) {
    std::uint32_t* dest = canvas.cells.data() + row * canvas.width;
    for (std::uint32_t col = 0; col < h->width; ++col) dest[col] = palette[*src++];
  }
  return 1;
}

int compose_leaf_layers(leaf_canvas& canvas, leaf_bytes container) {
  // Sized once from the headers: the same canvas the part-by-part growth gives.
  const auto e = layers_extent(container);
  if (!e || !resize_leaf_canvas(canvas, e->w, e->h)) return 0;
  const std::uint32_t n = container_count(container);
  std::array<std::uint32_t, 256> palette{};
  for (std::uint32_t i = 0; i < n; ++i) {
    const leaf_bytes part = *container_part(container, n, i);
    const leaf_part_header h = *read_leaf_part_header(part);
    if (is_runs32(h)) {
      if (!decode_leaf_runs32(canvas, part, leaf_place::own_position)) return 0;
    } else if (is_palette_part(h)) {
      for (std::size_t k = 0; k < 256; ++k) palette[k] = le32_at(part, part_header_size + 4 * k);
    } else if (!decode_leaf_indexed_runs(canvas, part, palette)) {
      return 0;
    }
  }
  return 1;
}

int tile_leaf_parts(leaf_canvas& canvas, leaf_bytes container) {
  canvas.depth = 24;
  const std::uint32_t n = container_count(container);
  if (n == 0) return 0;
  // Where each tile goes, as the band-by-band growth places it; then one canvas of the final size.
  struct placed {
    std::uint64_t x, y, w, h;
  };
  std::vector<placed> places;
  places.reserve(n);
  std::uint64_t x = 0, y = 0, width = canvas.width, height = canvas.height;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto part = container_part(container, n, i);
    if (!part) return 0;
    auto e = tile_extent(*part);
    if (!e) return 0;
    if (x >= band_width) {
      x = 0;
      y = height;
    }
    places.push_back({x, y, e->w, e->h});
    width = std::max(width, x + e->w);
    height = std::max(height, y + e->h);
    x += e->w;
    if (!area_within_cap(canvas, width, height)) return 0;
  }
  // Tiles never overlap, so on a canvas that was empty each lands on fill alone.
  const bool was_blank = blank(canvas);
  if (!resize_leaf_canvas(canvas, width, height)) return 0;
  leaf_canvas tile;
  for (std::uint32_t i = 0; i < n; ++i) {
    const leaf_bytes part = *container_part(container, n, i);
    const placed& p = places[i];
    if (is_runs32(*read_leaf_part_header(part))) {
      if (!draw_runs32(canvas, part, p.x, p.y, was_blank)) return 0;
      continue;
    }
    init_leaf_canvas(tile, canvas.fill, canvas.state);
    if (!draw_tile(tile, part)) return 0;
    if (tile.width != p.w || tile.height != p.h || !charge(canvas, std::uint64_t{tile.width} * tile.height)) return 0;
    place_cells(canvas, tile.cells.data(), p.w, p.h, p.x, p.y);
  }
  return 1;
}

int draw_leaf_image(leaf_canvas& canvas, leaf_bytes member) {
  const auto h = read_leaf_part_header(member);
  if (!h) return 0;
  const std::uint64_t cells = std::uint64_t{h->width} * h->height;
  // A picture without pixels is no image, whatever its header claims.
  const bool empty = cells == 0;
  int drawn = 0;
  if (h->kind == kind_palette_image && h->depth == 8) {
    if (member.size() != part_header_size + palette_bytes + cells || empty) return 0;
    canvas.depth = 8;
    std::memcpy(canvas.palette.data(), member.data() + part_header_size, palette_bytes);
    drawn = copy_leaf_indexed8(canvas, member, true);
  } else if (h->kind == kind_plain && h->depth == 8) {
    if (member.size() != part_header_size + cells || empty) return 0;
    canvas.depth = 8;
    for (std::size_t i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      canvas.palette[4 * i] = canvas.palette[4 * i + 1] = canvas.palette[4 * i + 2] = v;
      canvas.palette[4 * i + 3] = 0;
    }
    drawn = copy_leaf_indexed8(canvas, member, false);
  } else if (h->kind == kind_plain && h->depth == 32) {
    // 4 x W x H may pass 64 bits: compare by division.
    const std::uint64_t data = member.size() - part_header_size;
    if (data % 4 != 0 || data / 4 != cells || empty) return 0;
    canvas.depth = 24;
    drawn = copy_leaf_raw32(canvas, member);
  } else if (h->kind == kind_runs && h->depth == 32) {
    if (empty) return 0;
    canvas.depth = 24;
    drawn = decode_leaf_runs32(canvas, member, leaf_place::origin);
  } else if (h->kind & kind_bit_layered) {
    canvas.depth = 24;
    drawn = compose_leaf_layers(canvas, member);
  } else if (h->kind & kind_bit_tiled) {
    drawn = tile_leaf_parts(canvas, member);
  }
  // An image without pixels is no image: its member is kept as stored.
  return drawn && canvas.width != 0 && canvas.height != 0 ? 1 : 0;
}

namespace {

// The resolution field of 24-bit pictures; 8-bit ones state none.
constexpr std::uint32_t truecolour_pixels_per_metre = 1280;

// A BMP's row of the canvas: `row` is its file length (padded to 4 bytes).
std::uint64_t leaf_bmp_row_bytes(const leaf_canvas& canvas) {
  const std::uint64_t bytes_per_pixel = canvas.depth == 8 ? 1 : 3;
  return (canvas.width * bytes_per_pixel + 3) & ~std::uint64_t{3};
}

// Canvas row `r` as the BMP stores it, padding included, at `out`.
void put_leaf_bmp_row(const leaf_canvas& canvas, std::uint64_t r, std::uint8_t* out, std::uint64_t row) {
  const std::uint32_t* cells = canvas.cells.data() + r * canvas.width;
  std::uint8_t* const end = out + row;
  if (canvas.depth == 8) {
    for (std::uint32_t c = 0; c < canvas.width; ++c) *out++ = static_cast<std::uint8_t>(cells[c]);
  } else {
    for (std::uint32_t c = 0; c < canvas.width; ++c) {
      const std::uint32_t v = cells[c];
      out[0] = static_cast<std::uint8_t>(v);
      out[1] = static_cast<std::uint8_t>(v >> 8);
      out[2] = static_cast<std::uint8_t>(v >> 16);
      out += 3;
    }
  }
  std::fill(out, end, std::uint8_t{0});
}

// The BMP's headers and palette (for an 8-bit canvas), before its rows; none when the
// file would pass its 32-bit size fields.
std::optional<std::vector<std::uint8_t>> leaf_bmp_head(const leaf_canvas& canvas) {
  const bool indexed = canvas.depth == 8;
  const std::uint64_t row = leaf_bmp_row_bytes(canvas);
  const std::uint64_t table = indexed ? palette_bytes : 0;
  const std::uint64_t image = row * canvas.height;
  if (image > 0xFFFFFFFFu - common::bmp_header_size - table) return std::nullopt;
  const common::bmp_header_bytes header =
      common::make_bmp_header({.width = canvas.width,
                               .height = canvas.height,
                               .bits_per_pixel = static_cast<std::uint16_t>(indexed ? 8 : 24),
                               .table_bytes = static_cast<std::uint32_t>(table),
                               .pixel_bytes = static_cast<std::uint32_t>(image),
                               .pixels_per_metre = indexed ? 0u : truecolour_pixels_per_metre,
                               .colours_used = indexed ? 256u : 0u});
  std::vector<std::uint8_t> head(header.begin(), header.end());
  if (indexed) head.insert(head.end(), canvas.palette.begin(), canvas.palette.begin() + palette_bytes);
  return head;
}

bool emit_leaf_bmp(const leaf_canvas& canvas, const std::function<bool(const std::uint8_t*, std::size_t)>& put) {
  const auto head = leaf_bmp_head(canvas);
  if (!head || !put(head->data(), head->size())) return false;
  const std::uint64_t row = leaf_bmp_row_bytes(canvas);

  // Rows gather in chunks of about 256 KiB, which stdio hands to the file without copying:
  // small enough to stay in cache, which the kernel copies from several times faster.
  const std::uint64_t rows_per_chunk = std::max<std::uint64_t>(1, (std::uint64_t{1} << 18) / row);
  std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(rows_per_chunk, canvas.height) * row, 0);
  std::uint64_t filled = 0;
  for (std::uint64_t r = canvas.height; r-- > 0;) {
    put_leaf_bmp_row(canvas, r, chunk.data() + filled, row);
    filled += row;
    if (filled == chunk.size() || r == 0) {
      if (!put(chunk.data(), filled)) return false;
      filled = 0;
    }
  }
  return true;
}

}  // namespace

bool write_leaf_bmp_to(std::FILE* file, const leaf_canvas& canvas) {
  return emit_leaf_bmp(canvas,
                       [file](const std::uint8_t* p, std::size_t n) { return std::fwrite(p, 1, n, file) == n; });
}

bool leaf_bmp_bytes(const leaf_canvas& canvas, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const auto head = leaf_bmp_head(canvas);
  if (!head) return false;
  // The rows go straight to their places in the file's bytes: no copy through a chunk.
  const std::uint64_t row = leaf_bmp_row_bytes(canvas);
  bytes.resize(head->size() + row * canvas.height);
  std::memcpy(bytes.data(), head->data(), head->size());
  std::uint8_t* out = bytes.data() + head->size();
  for (std::uint64_t r = canvas.height; r-- > 0; out += row) put_leaf_bmp_row(canvas, r, out, row);
  return true;
}

int write_leaf_canvas_bmp(const std::filesystem::path& path, const leaf_canvas& canvas) {
  staged_file out(path);
  if (!out.open()) return 0;
  if (!write_leaf_bmp_to(out.file(), canvas)) return 0;
  return out.commit() ? 1 : 0;
}

int decode_leaf_image(const std::filesystem::path& path, leaf_bytes member, std::uint8_t fill_blue,
                      std::uint8_t fill_green, std::uint8_t fill_red, platform::ui* ui, const leaf_limits& limits) {
  leaf_decode_state state;
  state.limits = limits;
  state.ui = ui;
  leaf_canvas canvas;
  init_leaf_canvas(canvas, leaf_fill_value(fill_blue, fill_green, fill_red), &state);
  try {
    if (!draw_leaf_image(canvas, member)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return write_leaf_canvas_bmp(path, canvas);
}

}  // namespace qm
