// The Leaf image codec: one generated member per form and per refusal, drawn
// and compared with a canvas the test paints itself, then written as a BMP and
// read back field by field.
#include "converter/extractors/leaf_image.h"

#include "platform/headless_ui.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::byte_vector;
using test_support::leaf_advance;
using test_support::leaf_control;
using test_support::leaf_run;
using cells_t = std::vector<std::uint32_t>;

// Distinct pixels whose top byte is set (the BMP must drop it).
std::uint32_t px(std::uint32_t i) { return 0x5A000000u | ((i * 0x010305u + 0x203040u) & 0xFFFFFF); }
// Consecutive values of px. Starting points far enough apart, such as 200 and 300, give parts
// whose pixels can be told from each other in a failed comparison.
cells_t pixels(std::size_t n, std::uint32_t from = 0) {
  cells_t v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = px(from + static_cast<std::uint32_t>(i));
  return v;
}
// Gives 5, 42, 79, 116 and so on, modulo 256. Neighbours always differ, so a shifted or swapped
// pixel is noticed.
byte_vector indices(std::size_t n) {
  byte_vector v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 37 + 5);
  return v;
}
// 256 entries of four bytes, the first being 3, 10, 17, 24. The fourth byte of an entry isn't
// zero, so a writer that cleared it would be caught.
byte_vector palette_bytes() {
  byte_vector v(1024);
  for (std::size_t i = 0; i < 1024; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}
// The same kind of palette as 32-bit values: entry 10 is 0x771E140A. The non-zero top byte has to
// reach the canvas and be dropped only in the BMP.
cells_t palette_entries() {
  cells_t v(256);
  for (std::uint32_t i = 0; i < 256; ++i) v[i] = 0x77000000u | (i * 0x030201u);
  return v;
}
// Entry i holds i in three bytes and 0 in the fourth. This is the palette expected for a grey
// image, which brings none of its own.
byte_vector grey_palette() {
  byte_vector v(1024);
  for (std::size_t i = 0; i < 256; ++i) v[4 * i] = v[4 * i + 1] = v[4 * i + 2] = static_cast<std::uint8_t>(i);
  return v;
}
byte_vector cat(byte_vector a, const byte_vector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Needs at least one byte, as pop_back on an empty vector is undefined.
byte_vector drop_last(byte_vector a) {
  a.pop_back();
  return a;
}

// The canvas a case expects, painted by the test.
struct painted {
  std::uint32_t w = 0, h = 0;
  cells_t cells;
  // Widens to size_t before multiplying, so the product of two 32-bit sizes doesn't wrap.
  painted(std::uint32_t w_, std::uint32_t h_, std::uint32_t fill = 0)
      : w(w_), h(h_), cells(std::size_t{w_} * h_, fill) {}
  // Does no range check; the coordinates must lie inside w x h. Returning the object lets several
  // cells be painted in one expression.
  painted& at(std::uint32_t x, std::uint32_t y, std::uint32_t v) {
    cells[std::size_t{y} * w + x] = v;
    return *this;
  }
  // src holds bw x bh cells row by row, without gaps. The block has to fit the canvas, since at()
  // doesn't clip.
  painted& block(std::uint32_t x, std::uint32_t y, std::uint32_t bw, std::uint32_t bh, const cells_t& src) {
    for (std::uint32_t r = 0; r < bh; ++r)
      for (std::uint32_t c = 0; c < bw; ++c) at(x + c, y + r, src[std::size_t{r} * bw + c]);
    return *this;
  }
};

// The defaults describe a refusal: a name and a member alone mean result 0 and no canvas. A case
// with result 1 has to bring its canvas, and an 8-bit one also its depth and palette.
struct image_case {
  image_case(std::string n, byte_vector m, int r = 0, std::optional<painted> c = std::nullopt, int d = 24,
             byte_vector p = {}, qm::leaf_limits l = {})
      : name(std::move(n)),
        member(std::move(m)),
        result(r),
        canvas(std::move(c)),
        depth(d),
        palette(std::move(p)),
        limits(l) {}
  std::string name;
  byte_vector member;
  int result = 0;
  std::optional<painted> canvas;  // when drawn
  int depth = 24;
  byte_vector palette;  // of an 8-bit result
  qm::leaf_limits limits{};
};

// Changes one limit and leaves the rest at their defaults, so a refusal can be put down to this
// cap alone.
qm::leaf_limits cap_canvas(std::uint64_t cells) {
  qm::leaf_limits l;
  l.canvas_cells = cells;
  return l;
}
qm::leaf_limits cap_drawn(std::uint64_t cells) {
  qm::leaf_limits l;
  l.drawn_cells = cells;
  return l;
}

std::vector<image_case> cases() {
  std::vector<image_case> v;
  const cells_t p6 = pixels(6);
  const byte_vector i6 = indices(6);

  // ---- plain, grey and palette images ----
  v.push_back({"palette image", test_support::leaf_palette_image(3, 2, palette_bytes(), i6), 1,
               painted(3, 2).block(0, 0, 3, 2, cells_t(i6.begin(), i6.end())), 8, palette_bytes()});
  v.push_back({"palette image one byte short", drop_last(test_support::leaf_palette_image(3, 2, palette_bytes(), i6))});
  v.push_back({"palette image one byte long", cat(test_support::leaf_palette_image(3, 2, palette_bytes(), i6), {0})});
  v.push_back({"grey image", test_support::leaf_grey_image(3, 2, i6), 1,
               painted(3, 2).block(0, 0, 3, 2, cells_t(i6.begin(), i6.end())), 8, grey_palette()});
  v.push_back({"grey image one byte short", drop_last(test_support::leaf_grey_image(3, 2, i6))});
  v.push_back({"grey image one byte long", cat(test_support::leaf_grey_image(3, 2, i6), {0})});
  v.push_back({"plain image", test_support::leaf_plain_image(3, 2, p6), 1, painted(3, 2).block(0, 0, 3, 2, p6)});
  v.push_back({"plain image one byte short", drop_last(test_support::leaf_plain_image(3, 2, p6))});
  v.push_back({"plain image one byte long", cat(test_support::leaf_plain_image(3, 2, p6), {0})});
  // 4 x 0x8000 x 0x8000 is 2^32, which wraps to 0 in 32 bits. Computed that way the member would
  // need just its 32-byte header and would be accepted.
  v.push_back({"plain 0x8000 x 0x8000 in 32 bytes", test_support::leaf_part_header(0x8000, 0x8000, 0, 0, 1, 32)});
  // 4 x W x H wraps to 0 in 64 bits: still no 32-byte image.
  v.push_back({"plain 2^31 x 2^31 in 32 bytes", test_support::leaf_part_header(0x80000000, 0x80000000, 0, 0, 1, 32)});
  v.push_back({"plain width 0", test_support::leaf_plain_image(0, 2, {})});
  v.push_back({"grey width 0", test_support::leaf_grey_image(0, 5, {})});
  // Nothing to draw, however many rows are claimed: refused at once.
  v.push_back({"plain width 0, 2^31 rows", test_support::leaf_part_header(0, 0x7D000000, 0, 0, 1, 32)});
  v.push_back({"grey width 0, 2^31 rows", test_support::leaf_part_header(0, 0x7D000000, 0, 0, 1, 8)});
  v.push_back({"palette height 0", test_support::leaf_palette_image(4, 0, palette_bytes(), {})});
  v.push_back({"header only, other kind", test_support::leaf_part_header(3, 2, 0, 0, 2, 32)});
  v.push_back({"under 32 bytes", byte_vector(31, 0)});

  // ---- run-coded ----
  {
    // W 4: two pixels, then advance 65535 columns and 1 row = W - 1 steps, to the previous
    // column of the next row; x and y of the header are ignored when drawn alone.
    const cells_t a = pixels(3, 100);
    // After the two pixels the cursor stands at cell 2. The column advance 65535 counts as -1, so
    // the next run starts at 2 + 4 - 1 = 5, which is x 1, y 1.
    auto m = test_support::leaf_runs_part(4, 3, 7, 9,
                                          {{leaf_advance(0, 0), {a[0], a[1]}}, {leaf_advance(1, 65535), {a[2]}}});
    v.push_back({"run-coded: advance 65535/1, header x y ignored", m, 1,
                 painted(4, 3).at(0, 0, a[0]).at(1, 0, a[1]).at(1, 1, a[2])});
  }
  {
    // -2 markers before and between runs are skipped.
    test_support::byte_writer w;
    w.bytes(test_support::leaf_part_header(2, 2, 0, 0, 4, 32));
    w.le32(0xFFFFFFFE).le32(leaf_advance(0, 0)).le32(1).le32(px(8));
    // The first run leaves the cursor at cell 1, and one row of two columns takes it to cell 3,
    // which is x 1, y 1. The markers in front of the runs move nothing. 0xFFFFFFFF is the end
    // mark.
    w.le32(0xFFFFFFFE).le32(leaf_advance(1, 0)).le32(1).le32(px(9)).le32(0xFFFFFFFF);
    v.push_back({"run-coded: marker words skipped", w.take(), 1, painted(2, 2).at(0, 0, px(8)).at(1, 1, px(9))});
  }
  v.push_back({"run-coded: count 0", test_support::leaf_runs_part(4, 2, 0, 0, {{0, {}}})});
  v.push_back({"run-coded: count over W", test_support::leaf_runs_part(4, 2, 0, 0, {{0, pixels(5)}})});
  v.push_back({"run-coded: no end mark", test_support::leaf_runs_part(4, 2, 0, 0, {{0, pixels(2)}}, false)});
  // One row and three columns lead to cell 7, the last of the 4 x 2 canvas. The first pixel still
  // fits and the second would be cell 8.
  v.push_back(
      {"run-coded: cell past the canvas", test_support::leaf_runs_part(4, 2, 0, 0, {{leaf_advance(1, 3), pixels(2)}})});
  // A column advance of -1 at the very start leads to cell -1, which has to be refused and not
  // wrapped to a large index.
  v.push_back({"run-coded: cell before the canvas",
               test_support::leaf_runs_part(4, 2, 0, 0, {{leaf_advance(0, 65535), pixels(1)}})});
  v.push_back({"run-coded: width 0", test_support::leaf_runs_part(0, 2, 0, 0, {})});
  v.push_back({"run-coded: over the canvas cap",
               test_support::leaf_runs_picture(10, 10, 0, 0, pixels(100)),
               0,
               std::nullopt,
               24,
               {},
               cap_canvas(99)});
  // The cap is inclusive: 100 cells pass at a cap of 100, and the same member is refused at 99
  // just above.
  v.push_back({"run-coded: at the canvas cap",
               test_support::leaf_runs_picture(10, 10, 0, 0, pixels(100)),
               1,
               painted(10, 10).block(0, 0, 10, 10, pixels(100)),
               24,
               {},
               cap_canvas(100)});

  // ---- layered ----
  {
    // A 3 x 2 part at 0, 0; a 2 x 2 part at 2, 1 that sets one cell: its other three cells
    // overwrite what lay there with the fill.
    const cells_t a = pixels(6, 200);
    // The canvas grows to hold both parts: 2 + 2 = 4 columns and 1 + 2 = 3 rows. The second part
    // sets its own cell 1, 1, which is 3, 2 on the canvas. Its corner at 2, 1 covers a pixel of
    // the first part, which therefore turns to 0.
    auto m = test_support::leaf_container(
        0x40, {test_support::leaf_runs_picture(3, 2, 0, 0, a),
               test_support::leaf_runs_part(2, 2, 2, 1, {{leaf_advance(1, 1), {px(300)}}})});
    v.push_back({"layered: later part overwrites with its fill cells", m, 1,
                 painted(4, 3).block(0, 0, 3, 2, a).at(2, 1, 0).at(3, 2, px(300))});
  }
  {
    // Palette runs: two unpacked pixels (index in the second byte), then packed ones after a
    // toggle, the second run moved one row down and one column left.
    const cells_t pal = palette_entries();
    test_support::byte_writer d;
    // Advances one column, then gives two pixels of two bytes each. 0xEE is the byte that must be
    // ignored; reading it as the index would pick another palette entry.
    d.le32(leaf_control(0, 1, 2)).u8(0xEE).u8(10).u8(0xEE).u8(11);
    // The column advance here has 11 bits, so 2047 means -1. The toggle switches to packed pixels,
    // one byte each.
    d.le32(leaf_control(1, 2047, 2, true)).u8(12).u8(13);
    auto m = test_support::leaf_container(
        0x40, {test_support::leaf_palette_part(pal), test_support::leaf_indexed_runs_part(4, 3, 1, 2, d.take())});
    // The part is 4 x 3 and lies at 1, 2, so the canvas has 1 + 4 columns and 2 + 3 rows.
    painted e(5, 5);
    // Cursor: 1 -> cells 1, 2; then 3 + (4 - 1) = 6 -> cells 6, 7.
    e.at(1 + 1, 2 + 0, pal[10]).at(1 + 2, 2 + 0, pal[11]).at(1 + 2, 2 + 1, pal[12]).at(1 + 3, 2 + 1, pal[13]);
    v.push_back({"layered: palette runs", m, 1, e});
  }
  {
    // The palette comes as a part of its own and has to stand before the runs that use it.
    const auto runs = test_support::leaf_indexed_runs_part(4, 1, 0, 0, {});
    v.push_back({"layered: palette runs before a palette", test_support::leaf_container(0x40, {runs})});
    v.push_back({"layered: palette runs width 0",
                 test_support::leaf_container(0x40, {test_support::leaf_palette_part({}),
                                                     test_support::leaf_indexed_runs_part(0, 1, 0, 0, {})})});
    v.push_back({"layered: palette runs width 1000",
                 test_support::leaf_container(0x40, {test_support::leaf_palette_part({}),
                                                     test_support::leaf_indexed_runs_part(1000, 1, 0, 0, {})})});
    // The widest indexed part that is accepted; 1000 is refused just above. Without any run its
    // cells are all fill.
    v.push_back({"layered: palette runs width 999",
                 test_support::leaf_container(0x40, {test_support::leaf_palette_part({}),
                                                     test_support::leaf_indexed_runs_part(999, 1, 0, 0, {})}),
                 1, painted(999, 1)});
    test_support::byte_writer bit8;
    bit8.le32(leaf_control(0, 0, 1, false, true)).u8(0).u8(1);
    v.push_back({"layered: bit 8 in a control word",
                 test_support::leaf_container(0x40, {test_support::leaf_palette_part({}),
                                                     test_support::leaf_indexed_runs_part(4, 1, 0, 0, bit8.take())})});
    test_support::byte_writer open;
    open.le32(leaf_control(0, 0, 1, true)).u8(3);
    v.push_back(
        {"layered: palette runs without end mark",
         test_support::leaf_container(0x40, {test_support::leaf_palette_part({}),
                                             test_support::leaf_indexed_runs_part(4, 1, 0, 0, open.take(), false)})});
    // A plain image is refused as a layer, though the tiled form takes one as a tile.
    v.push_back(
        {"layered: a plain part", test_support::leaf_container(0x40, {test_support::leaf_plain_image(1, 1, {px(1)})})});
    v.push_back({"layered: no parts", test_support::leaf_container(0x40, {})});
    auto past = test_support::leaf_container(0x40, {test_support::leaf_runs_picture(1, 1, 0, 0, {px(1)})});
    // The offset table starts right after the 32-byte header, so byte 32 is the low byte of the
    // first offset. 0xF0 moves it 240 bytes on, beyond this small member.
    past[32] = 0xF0;  // the offset of part 0
    v.push_back({"layered: offset past the end", past});
    auto table = test_support::leaf_container(0x40, {});
    // The first word of the header is the number of parts in a container, so this changes the
    // count without adding any offsets.
    table[0] = 200;  // 200 offsets in a 32-byte member
    v.push_back({"layered: offset table past the end", table});
    // The parts come to 3 x 100 = 300 cells, and a drawing cap of 300 is still too small for them.
    // The canvas itself has only 100 cells, so its size alone would not show the repeated work.
    auto three = test_support::leaf_container(0x40, {test_support::leaf_runs_picture(10, 10, 0, 0, pixels(100)),
                                                     test_support::leaf_runs_picture(10, 10, 0, 0, pixels(100)),
                                                     test_support::leaf_runs_picture(10, 10, 0, 0, pixels(100))});
    v.push_back({"layered: over the drawing cap", three, 0, std::nullopt, 24, {}, cap_drawn(300)});
  }

  // ---- tiled ----
  {
    // Six 1000 x 1 tiles: five in the first band, the sixth at 0, band height.
    std::vector<byte_vector> tiles;
    // Five tiles of 1000 columns fill the first band, and the sixth opens a second one. The rest
    // of that band, 4000 cells, stays fill.
    painted e(5000, 2);
    for (std::uint32_t t = 0; t < 6; ++t) {
      const cells_t row = pixels(1000, t * 1000);
      // 55 and 66 are the x and y of the part header. A tile is placed by its turn in the list, so
      // they must have no effect.
      tiles.push_back(test_support::leaf_runs_picture(1000, 1, 55, 66, row));
      e.block(t < 5 ? t * 1000 : 0, t < 5 ? 0 : 1, 1000, 1, row);
    }
    v.push_back({"tiled: 1000-px tiles, five a band", test_support::leaf_container(0x80, tiles), 1, e});
  }
  {
    // Tiles of each form and height: plain, 8-bit of kind 1 and 7 through their own
    // palettes, and a nested layered image.
    const byte_vector pal = palette_bytes();
    // Puts the four palette bytes together with the lowest first. Entry 5 has the bytes 143, 150,
    // 157, 164 and gives 0xA49D968F. The last byte is cast before the shift, so a high bit doesn't
    // land in the sign of an int.
    auto entry = [&](std::uint8_t i) {
      return pal[4 * i] | pal[4 * i + 1] << 8 | pal[4 * i + 2] << 16 | static_cast<std::uint32_t>(pal[4 * i + 3]) << 24;
    };
    const cells_t plain = pixels(4, 500);
    const byte_vector idx = indices(3);
    // A 1 x 1 part at 1, 2 makes a nested canvas of 2 x 3, so this tile takes two columns and is
    // the tallest of the four.
    auto nested = test_support::leaf_container(0x40, {test_support::leaf_runs_part(1, 1, 1, 2, {{0, {px(600)}}})});
    auto m = test_support::leaf_container(
        0x80, {test_support::leaf_plain_image(2, 2, plain), test_support::leaf_palette_image(3, 1, pal, idx, 1),
               test_support::leaf_palette_image(1, 1, pal, {idx[0]}, 7), nested});
    // The tiles are 2, 3, 1 and 2 columns wide and start at 0, 2, 5 and 6, eight columns in all.
    // The height is that of the tallest tile. The 8-bit tiles arrive as palette colours, not as
    // indices.
    painted e(8, 3);
    e.block(0, 0, 2, 2, plain);
    for (std::uint32_t c = 0; c < 3; ++c) e.at(2 + c, 0, entry(idx[c]));
    e.at(5, 0, entry(idx[0]));
    e.at(6 + 1, 2, px(600));
    v.push_back({"tiled: plain, 8-bit kinds 1 and 7, nested layered", m, 1, e});
  }
  v.push_back({"tiled: no parts", test_support::leaf_container(0x80, {})});
  // A layered image may be nested in a tiled one, but a tiled one may not, which bounds the depth.
  v.push_back({"tiled: a nested tiled part",
               test_support::leaf_container(
                   0x80, {test_support::leaf_container(0x80, {test_support::leaf_plain_image(1, 1, {px(1)})})})});
  v.push_back({"tiled: a tile past the end",
               drop_last(test_support::leaf_container(0x80, {test_support::leaf_plain_image(2, 1, pixels(2))}))});
  // Each tile has 5 cells and would pass alone; the joined canvas of 10 is what exceeds the cap of
  // 9.
  v.push_back({"tiled: over the canvas cap",
               test_support::leaf_container(0x80, {test_support::leaf_runs_picture(5, 1, 0, 0, pixels(5)),
                                                   test_support::leaf_runs_picture(5, 1, 0, 0, pixels(5))}),
               0,
               std::nullopt,
               24,
               {},
               cap_canvas(9)});
  return v;
}

class leaf_image : public ::testing::TestWithParam<image_case> {};

// Runs each case twice: once into a canvas, to compare the cells with their top bytes, and once
// through decode_leaf_image into a file. Both have to agree on the result.
TEST_P(leaf_image, draws_and_writes) {
  const image_case& c = GetParam();
  qm::leaf_decode_state state;
  state.limits = c.limits;
  qm::leaf_canvas canvas;
  qm::init_leaf_canvas(canvas, 0, &state);
  // Stops here on a wrong result, since the checks below would then read a canvas that was never
  // drawn.
  ASSERT_EQ(qm::draw_leaf_image(canvas, c.member), c.result);

  const auto dir = test_support::scratch_dir("leaf_image");
  const auto path = dir / "out.bmp";
  EXPECT_EQ(qm::decode_leaf_image(path, c.member, 0, 0, 0, nullptr, c.limits), c.result);
  if (c.result == 0) {
    EXPECT_TRUE(test_support::names_in(dir).empty()) << "a refused image left a file";
    return;
  }
  // A drawn case without a canvas is an error in the table; stopping here avoids reading an empty
  // optional.
  ASSERT_TRUE(c.canvas);
  EXPECT_EQ(canvas.width, c.canvas->w);
  EXPECT_EQ(canvas.height, c.canvas->h);
  EXPECT_EQ(canvas.depth, c.depth);
  EXPECT_EQ(canvas.cells, c.canvas->cells);

  const byte_vector file = test_support::read_file(path);
  const auto bmp = test_support::read_bmp(file);
  ASSERT_TRUE(bmp);
  const bool indexed = c.depth == 8;
  // BMP rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and fill 12,
  // three 8-bit pixels take 3 and fill 4.
  const std::uint32_t row = (c.canvas->w * (indexed ? 1 : 3) + 3) & ~3u;
  // 14 bytes of file header and 40 of info header make 54; the 256 palette entries of four bytes
  // add 1024.
  const std::uint32_t offset = indexed ? 1078 : 54;
  EXPECT_EQ(file.size(), offset + row * c.canvas->h);
  EXPECT_EQ(bmp->file_size, file.size());
  EXPECT_EQ(test_support::byte_vector(file.begin() + 6, file.begin() + 10), byte_vector(4, 0));
  EXPECT_EQ(bmp->offset, offset);
  EXPECT_EQ(bmp->header_size, 40u);
  EXPECT_EQ(bmp->width, static_cast<std::int32_t>(c.canvas->w));
  EXPECT_EQ(bmp->height, static_cast<std::int32_t>(c.canvas->h));
  EXPECT_EQ(bmp->planes, 1);
  EXPECT_EQ(bmp->bits, indexed ? 8 : 24);
  EXPECT_EQ(bmp->compression, 0u);
  EXPECT_EQ(bmp->image_size, row * c.canvas->h);
  EXPECT_EQ(bmp->ppm_x, indexed ? 0u : 1280u);
  EXPECT_EQ(bmp->ppm_y, indexed ? 0u : 1280u);
  EXPECT_EQ(bmp->colours_used, indexed ? 256u : 0u);
  EXPECT_EQ(bmp->colours_important, 0u);
  if (indexed) {
    EXPECT_EQ(bmp->palette, c.palette);
  }
  cells_t want = c.canvas->cells;
  // A 24-bit BMP has no room for the top byte of a cell and an 8-bit one stores just the index, so
  // the expected cells are cut down the same way.
  for (auto& cell : want) cell &= indexed ? 0xFF : 0xFFFFFF;
  EXPECT_EQ(bmp->cells, want);
  // Row padding is zero.
  const std::uint32_t used = c.canvas->w * (indexed ? 1 : 3);
  // Every row is padded alike, so this check holds whether the rows are stored from the top or
  // from the bottom.
  for (std::uint32_t r = 0; r < c.canvas->h; ++r)
    for (std::uint32_t k = used; k < row; ++k) ASSERT_EQ(file[offset + r * row + k], 0) << "row " << r;
}

// A test name may hold only letters, digits and underscores, so every other character becomes an
// underscore. Names also have to be unique: two cases that differ in punctuation alone would
// collide.
INSTANTIATE_TEST_SUITE_P(forms, leaf_image, ::testing::ValuesIn(cases()), [](const auto& info) {
  std::string n;
  for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

TEST(leaf_image_fill, untouched_cells_take_the_fill_colour) {
  const auto dir = test_support::scratch_dir("leaf_image");
  // The advance of one column skips cell 0, which is then the only one to show the fill.
  auto m = test_support::leaf_runs_part(2, 1, 0, 0, {{leaf_advance(0, 1), {px(1)}}});
  ASSERT_EQ(qm::decode_leaf_image(dir / "f.bmp", m, 0x11, 0x22, 0x33), 1);
  const auto bmp = test_support::read_bmp(test_support::read_file(dir / "f.bmp"));
  ASSERT_TRUE(bmp);
  // The first colour argument ends up in the lowest byte of the cell and the third in the highest:
  // 0x11, 0x22, 0x33 read back as 0x332211.
  EXPECT_EQ(bmp->cells, (cells_t{0x332211, px(1) & 0xFFFFFF}));
}

TEST(leaf_canvas, resize_keeps_cells_and_fills_new_ones) {
  qm::leaf_canvas c;
  // Works without a decode state: a null pointer is accepted here, and resizing and setting cells
  // still succeed.
  qm::init_leaf_canvas(c, 7, nullptr);
  EXPECT_EQ(c.width, 0u);
  EXPECT_TRUE(c.cells.empty());
  ASSERT_TRUE(qm::resize_leaf_canvas(c, 2, 1));
  ASSERT_TRUE(qm::set_leaf_canvas_cell(c, 1, 0, 42));
  ASSERT_TRUE(qm::resize_leaf_canvas(c, 1, 3));  // never shrinks
  EXPECT_EQ(c.width, 2u);
  EXPECT_EQ(c.height, 3u);
  // Width 1 was asked for and 2 is kept, while the height grows to 3. The 42 stays at x 1, y 0,
  // and the four new cells take the fill 7.
  EXPECT_EQ(c.cells, (cells_t{7, 42, 7, 7, 7, 7}));
  EXPECT_FALSE(qm::set_leaf_canvas_cell(c, 2, 0, 1));
  EXPECT_FALSE(qm::set_leaf_canvas_cell(c, 0, -1, 1));
}

TEST(leaf_canvas, outside_read_gives_the_fill_after_one_box_per_image) {
  platform::headless_ui ui;
  qm::leaf_decode_state state;
  state.ui = &ui;
  qm::leaf_canvas c;
  qm::init_leaf_canvas(c, 9, &state);
  ASSERT_TRUE(qm::resize_leaf_canvas(c, 1, 1));
  EXPECT_EQ(qm::get_leaf_canvas_cell(c, 0, 0), 9u);
  EXPECT_EQ(qm::get_leaf_canvas_cell(c, 1, 0), 9u);
  // The second read outside the canvas gives the fill again but no second box. The state remembers
  // that one was shown, so a damaged image can't flood the user.
  EXPECT_EQ(qm::get_leaf_canvas_cell(c, -1, 5), 9u);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "Err");
  EXPECT_EQ(ui.boxes[0].text, "パラメータの一部が不正、または対応していません");
}

TEST(leaf_canvas, resize_over_the_cap_leaves_the_canvas) {
  qm::leaf_decode_state state;
  state.limits.canvas_cells = 10;
  qm::leaf_canvas c;
  qm::init_leaf_canvas(c, 0, &state);
  // 5 x 2 meets the cap of 10 exactly and is allowed; 6 x 2 is 12 and is not.
  ASSERT_TRUE(qm::resize_leaf_canvas(c, 5, 2));
  EXPECT_FALSE(qm::resize_leaf_canvas(c, 6, 2));
  // 2^32 columns would become 0 if the width were cut to 32 bits, and would then look like a
  // request that needs no growth. It has to be refused at full width, with the canvas left as it
  // was.
  EXPECT_FALSE(qm::resize_leaf_canvas(c, 0x100000000ull, 1));
  EXPECT_EQ(c.width, 5u);
  EXPECT_EQ(c.cells.size(), 10u);
}

}  // namespace
