/*
 * Checks the pixel operations of image_buffer and the arithmetic of rect and point, first on fixed
 * cases with written-out results and then on random input against a slow per-pixel model. In a
 * random round, check_against_model draws a destination and loads it into a real buffer, and a
 * callback draws the other arguments and applies the operation to both. The pixels are then
 * compared in full, so a write outside the permitted area shows up as well as a wrong colour. The
 * model works out positions in 64 bits, because the random places and sizes reach the 32-bit
 * limits.
 */
#include "runner/graphics/image_buffer.h"

#include "tests/support/runner/image_png.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::pixels_of;
using test_support::set_pixels;
using pixel_list = std::vector<std::uint32_t>;

pixel_list filled(std::size_t n, std::uint32_t v) { return pixel_list(n, v); }

// ---------------------------------------------------------------------------
// The documented cases, one row each: an image, an operation, the pixels after.

struct documented_case {
  const char* name;
  std::int32_t width, height;
  pixel_list before;
  std::function<void(image_buffer&)> operation;
  pixel_list after;
};

image_buffer& image_of(image_buffer& b, std::int32_t w, std::int32_t h, const pixel_list& px) {
  set_pixels(b, w, h, px);
  return b;
}

// Lists h pixels with 9 at the given indexes and 0 elsewhere. It serves the column cases too, as a
// 20 x 1 image has the same pixel list as a 1 x 20 one. The indexes must be below h, since they
// are not checked.
pixel_list rows_marked(std::int32_t h, std::initializer_list<int> rows) {
  pixel_list px(h, 0);
  for (int y : rows) px[y] = 9;
  return px;
}

TEST(image_buffer, documented_cases) {
  // These are static so that the lambdas in the table can name them without capturing anything.
  static image_buffer source_2x2, clear_mask, opaque_source, clear_source, select_source, source_20;
  image_of(source_2x2, 2, 2, {1, 2, 3, 4});
  image_of(clear_mask, 2, 1, filled(2, 0xFF000000));
  image_of(opaque_source, 1, 1, {0x00123456});
  image_of(clear_source, 1, 1, {0xFF123456});
  image_of(select_source, 1, 1, {0x0FABCDEF});
  // Each pixel holds its own index, so a copied value tells which source position it came from.
  pixel_list twenty(400);
  for (std::size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<std::uint32_t>(i);
  image_of(source_20, 20, 20, twenty);

  const std::vector<documented_case> cases = {
      {"blend at 255 changes nothing",
       1,
       1,
       {0x00FFFFFF},
       [](auto& b) { b.blend_colour(0x80000000, 255); },
       {0x00FFFFFF}},
      {"blend above 255 changes nothing", 1, 1, {0x00FFFFFF}, [](auto& b) { b.blend_colour(0, 1000); }, {0x00FFFFFF}},
      {"blend at 0 writes the colour's top byte",
       1,
       1,
       {0x00FFFFFF},
       [](auto& b) { b.blend_colour(0x80102030, 0); },
       {0x80102030}},
      {"blend below 0 likewise", 1, 1, {0x00FFFFFF}, [](auto& b) { b.blend_colour(0x80102030, -7); }, {0x80102030}},
      {"blend black at 128 over white", 1, 1, {0x00FFFFFF}, [](auto& b) { b.blend_colour(0, 128); }, {0x007F7F7F}},
      {"alpha blit of T 255 keeps the colour, T 0",
       1,
       1,
       {0x80ABCDEF},
       [](auto& b) {
         // The source's top byte 0xFF gives the destination the full weight of 256, yet the
         // result's top byte still becomes 0, so 0x80ABCDEF turns into 0x00ABCDEF.
         b.alpha_blit(clear_source, {0, 0});
       },
       {0x00ABCDEF}},
      {"alpha blit of T 0 replaces the colour",
       1,
       1,
       {0x80ABCDEF},
       [](auto& b) {
         b.alpha_blit(opaque_source, {0, 0});
       },
       {0x00123456}},
      {"tint through a clear mask keeps colours, T 0",
       2,
       1,
       {0x80112233, 0xFF445566},
       [](auto& b) {
         // It is the mask's top byte that decides, not the colour's: 0xFF keeps both destination
         // colours, while their top bytes 0x80 and 0xFF are cleared.
         b.tint_through_mask(0x00FFFFFF, clear_mask, {0, 0});
       },
       {0x00112233, 0x00445566}},
      {"add offset clamps each channel", 1, 1, {0x80102030}, [](auto& b) { b.add_offset(-300, 0, 300); }, {0x800020FF}},
      {"grey of 10, 20, 31 is 20", 1, 1, {0x000A141F}, [](auto& b) { b.grey_offset(0, 0, 0); }, {0x00141414}},
      {"row stripes 8 / 3", 1, 20, pixel_list(20, 0), [](auto& b) { b.fill_row_stripes(9, 8, 3); },
       rows_marked(20, {0, 1, 2, 8, 9, 10, 16, 17, 18})},
      {"row stripes -8 / 3", 1, 20, pixel_list(20, 0), [](auto& b) { b.fill_row_stripes(9, -8, 3); },
       rows_marked(20, {5, 6, 7, 13, 14, 15})},
      {"row stripes 8 / 8 fill all", 1, 20, pixel_list(20, 0), [](auto& b) { b.fill_row_stripes(9, 8, 8); },
       pixel_list(20, 9)},
      {"column stripes 8 / 3", 20, 1, pixel_list(20, 0), [](auto& b) { b.fill_column_stripes(9, 8, 3); },
       rows_marked(20, {0, 1, 2, 8, 9, 10, 16, 17, 18})},
      {"stretch 2x2 into 4x4 repeats blocks",
       4,
       4,
       pixel_list(16, 0),
       [](auto& b) {
         // Column x reads source column x * 2 / 4, which gives 0, 0, 1, 1; rows work the same way.
         b.stretch_copy(source_2x2, rect{0, 0, 4, 4});
       },
       {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      {"stretch 2x2 into 1x1 takes the top left",
       1,
       1,
       {0},
       [](auto& b) {
         b.stretch_copy(source_2x2, rect{0, 0, 1, 1});
       },
       {1}},
      {"copy at (-10, -10) starts at source (10, 10)",
       2,
       1,
       {0, 0},
       [](auto& b) {
         // The destination's (0, 0) lies over source (10, 10), whose value is 10 * 20 + 10 = 210,
         // and its right-hand neighbour gets 211.
         b.copy(source_20, {-10, -10});
       },
       {210, 211}},
      {"select blit with T 0x0F mixes nibbles",
       1,
       1,
       {0x00123456},
       [](auto& b) {
         // Bits set in the top byte come from the destination and clear bits from the source. With
         // 0x0F, source 0xAB over 0x12 gives 0xA2, 0xCD over 0x34 gives 0xC4, and 0xEF over 0x56
         // gives 0xE6.
         b.select_blit(select_source, {0, 0});
       },
       {0x00A2C4E6}},
  };
  for (const auto& c : cases) {
    image_buffer b;
    set_pixels(b, c.width, c.height, c.before);
    c.operation(b);
    EXPECT_EQ(pixels_of(b), c.after) << c.name;
  }
}

TEST(image_buffer, create_keeps_a_block_large_enough_and_grows_otherwise) {
  image_buffer b;
  b.create(8, 4, true, 0x11);
  const std::uint32_t* block = b.pixels();
  EXPECT_EQ(b.capacity(), 32);
  // 3 x 5 needs 15 pixels and the block holds 32, so the same block stays in use. The pitch must
  // follow the new width, or the rows would be read at the old spacing of 8.
  b.create(3, 5, true, 0x22);
  EXPECT_EQ(b.pixels(), block);
  EXPECT_EQ(b.capacity(), 32);
  EXPECT_EQ(b.pitch(), 3);
  EXPECT_EQ(pixels_of(b), filled(15, 0x22));
  // 100 pixels exceed the 32 available, so this call has to allocate.
  b.create(10, 10);
  EXPECT_EQ(b.capacity(), 100);
  EXPECT_EQ(b.width(), 10);
  b.reset();
  EXPECT_EQ(b.capacity(), 0);
  EXPECT_EQ(b.pixels(), nullptr);
}

// Because the sizes outlive destroy, they say nothing about the memory held. Judging by the old
// 100 x 100 would make the 50 x 50 request appear to fit the 4-pixel block.
TEST(image_buffer, create_after_destroy_allocates_what_it_needs) {
  image_buffer b;
  b.create(100, 100);
  b.destroy();
  EXPECT_EQ(b.width(), 100);  // destroy keeps the sizes
  b.create(2, 2);
  b.create(50, 50, true, 7);  // must not reuse the 4-pixel block
  EXPECT_EQ(pixels_of(b), filled(2500, 7));
}

TEST(image_buffer, create_refuses_bad_sizes_and_leaves_the_image) {
  // The rows cover a negative side, a side just over 16384 and an area that is too large although
  // neither side is over 16384. A product taken in 32 bits would wrap for the extreme pairs:
  // INT32_MAX squared leaves 1 and INT32_MIN squared leaves 0.
  const std::vector<std::pair<std::int32_t, std::int32_t>> refused = {
      {-1, 4}, {4, -1}, {INT32_MIN, INT32_MIN}, {16385, 1}, {1, 16385}, {16384, 4097}, {INT32_MAX, INT32_MAX}};
  for (auto [w, h] : refused) {
    image_buffer b;
    b.create(2, 3, true, 5);
    // The refusal has to come before anything is changed, as the checks that follow expect the old
    // sizes and pixels.
    EXPECT_THROW(b.create(w, h), std::bad_alloc) << w << " x " << h;
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.height(), 3);
    EXPECT_EQ(pixels_of(b), filled(6, 5));
  }
  image_buffer empty;
  // A zero side is not an error: create succeeds and the image simply has no pixels.
  EXPECT_TRUE(empty.create(0, 5));
  EXPECT_FALSE(empty.has_pixels());
}

// Two kinds of pixel-less image are used: one never created, and one destroyed that still reports
// 4 x 4. Operations therefore have to test for the pixels, not for the size.
TEST(image_buffer, operations_on_images_without_pixels_do_nothing) {
  image_buffer none, src;
  src.create(4, 4, true, 1);
  none.fill(3);
  none.copy(src, {0, 0});
  none.alpha_blit(src, {0, 0});
  image_buffer freed;
  freed.create(4, 4, true, 2);
  freed.destroy();
  freed.fill(3);
  freed.stretch_copy(src, rect{0, 0, 8, 8});
  // Here the source is the one without pixels, and the destination must keep its own.
  src.copy(freed, {0, 0});
  EXPECT_EQ(pixels_of(src), filled(16, 1));
}

// ---------------------------------------------------------------------------
// Geometry helpers.

TEST(rect, intersect_and_unite) {
  // The last member has a trailing underscore because union is a keyword.
  struct row {
    rect a, b, intersection, union_;
  };
  // Rectangles that only touch have an empty intersection, returned as all zeros. An empty operand
  // is ignored by unite, and if both are empty the first comes back unchanged. Far edges need more
  // than 32 bits: in the seventh row the first rectangle ends at INT32_MAX - 5, so 5 columns of
  // the second remain, and the union's width is clamped to INT32_MAX.
  const std::vector<row> rows = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {}, {0, 0, 15, 10}},
      {{0, 0, 0, 10}, {1, 1, 2, 2}, {}, {1, 1, 2, 2}},
      {{1, 1, 2, 2}, {0, 0, 5, -3}, {}, {1, 1, 2, 2}},
      {{0, 0, -5, -5}, {0, 0, -1, 4}, {}, {0, 0, -5, -5}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       {0, 0, INT32_MAX, INT32_MAX},
       {},
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {{-5, -5, INT32_MAX, INT32_MAX},
       {INT32_MAX - 10, 0, 10, 10},
       {INT32_MAX - 10, 0, 5, 10},
       {-5, -5, INT32_MAX, INT32_MAX}},
      {{INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX}, {0, 0, 1, 1}, {}, {0, 0, INT32_MAX, INT32_MAX}},
  };
  for (const auto& r : rows) {
    // Each call gets its own copy, so that unite starts from the original rectangle whatever
    // intersect did to its object.
    rect i = r.a, u = r.a;
    EXPECT_EQ(i.intersect(r.b), r.intersection) << r.a.x << "," << r.a.y << " " << r.b.x << "," << r.b.y;
    EXPECT_EQ(u.unite(r.b), r.union_) << r.a.x << "," << r.a.y << " " << r.b.x << "," << r.b.y;
  }
}

TEST(rect, offsets_clamp_to_32_bits) {
  EXPECT_EQ((rect{1, 2, 3, 4}.offset(10, -20)), (rect{11, -18, 3, 4}));
  EXPECT_EQ((rect{INT32_MAX, INT32_MIN, 3, 4}.offset(1, -1)), (rect{INT32_MAX, INT32_MIN, 3, 4}));
  // Subtracting INT32_MIN gives 2147483648, one more than a 32-bit integer can hold, so x stops at
  // INT32_MAX. The width and height are not touched by a move.
  EXPECT_EQ((rect{0, 0, 3, 4} - point{INT32_MIN, 5}), (rect{INT32_MAX, -5, 3, 4}));
  point p{INT32_MAX - 1, 0};
  EXPECT_EQ(p.offset(5, -5), (point{INT32_MAX, -5}));
  EXPECT_EQ((point{3, 4} - point{1, 10}), (point{2, -6}));
}

// ---------------------------------------------------------------------------
// Every operation against a plain per-pixel model on random images, places
// and rectangles, including ones off the image, negative and at the 32-bit
// limits.

struct model {
  // Pixels are stored row after row with no padding, so px must hold exactly w * h values.
  std::int32_t w = 0, h = 0;
  pixel_list px;
  // Neither accessor checks its position. Callers loop over the image itself or test with inside
  // or each_covered first.
  std::uint32_t& at(std::int64_t x, std::int64_t y) { return px[static_cast<std::size_t>(y * w + x)]; }
  std::uint32_t get(std::int64_t x, std::int64_t y) const { return px[static_cast<std::size_t>(y * w + x)]; }
  bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Channel 0 is the lowest byte and channel 2 the highest of the three colour bytes.
std::uint32_t ch(std::uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
// Raises 255 to 256 so that the shift by 8 in blend gives the destination back exactly. A weight
// of 255 would turn 255 over black into 255 * 255 >> 8 = 254.
std::uint32_t weight(std::uint32_t t) { return t == 255 ? 256 : t; }
// w is the destination's share out of 256, and the source gets the rest. Black over white at 128
// gives (0 * 128 + 255 * 128) >> 8 = 127, or 0x7F per channel. The top byte of the result is 0.
std::uint32_t blend(std::uint32_t s, std::uint32_t d, std::uint32_t w) {
  std::uint32_t out = 0;
  for (int i = 0; i < 3; ++i) out |= ((ch(s, i) * (256 - w) + ch(d, i) * w) >> 8) << (8 * i);
  return out;
}
std::uint32_t clamp255(std::int64_t v) { return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A null rectangle stands for the whole image, and one with a zero or negative side contains
// nothing. The far edges are added in 64 bits, as x + width may pass INT32_MAX.
bool in_rect(std::int64_t x, std::int64_t y, const rect* r) {
  return !r || (r->width > 0 && r->height > 0 && x >= r->x && y >= r->y && x < std::int64_t{r->x} + r->width &&
                y < std::int64_t{r->y} + r->height);
}

// A positive period marks the first `progress` lines of each group and a negative one the last.
// For -8 and 3 the test is v % 8 >= 5, which marks 5, 6, 7, 13, 14 and 15. The period must not be
// 0, so callers return before that. Negating in 64 bits keeps INT32_MIN valid.
bool stripe_on(std::int64_t v, std::int32_t period, std::int32_t progress) {
  const std::int64_t p = period < 0 ? -std::int64_t{period} : period;
  return period > 0 ? v % p < progress : v % p >= p - progress;
}

// Calls f(x, y, sx, sy) for every destination pixel a source of size sw x sh
// placed at `at` covers inside the clip.
template <class F>
void each_covered(const model& d, std::int32_t sw, std::int32_t sh, point at, const rect* clip, F&& f) {
  for (std::int64_t y = 0; y < d.h; ++y)
    for (std::int64_t x = 0; x < d.w; ++x) {
      // Both values are 64-bit, so a place at INT32_MIN yields a large positive source position,
      // which the size test then rejects.
      const std::int64_t sx = x - at.x, sy = y - at.y;
      if (sx >= 0 && sy >= 0 && sx < sw && sy < sh && in_rect(x, y, clip)) f(x, y, sx, sy);
    }
}

// The fixed seed makes a failing round repeat on the next run with the same library. Adding,
// removing or reordering a draw changes all the values drawn after it.
struct random_source {
  std::mt19937 rng{20261216};
  std::int32_t pick(std::initializer_list<std::int32_t> values) {
    return values.begin()[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)];
  }
  std::int32_t between(std::int32_t a, std::int32_t b) {
    return std::uniform_int_distribution<std::int32_t>(a, b)(rng);
  }
  bool chance(int percent) { return between(0, 99) < percent; }
  // Images are at most 7 pixels wide and high, so -3 to 8 gives places that straddle an edge or
  // just miss the image. The remaining tenth tests the 32-bit limits.
  std::int32_t coordinate() {
    return chance(90) ? between(-3, 8) : pick({INT32_MIN, INT32_MIN + 3, INT32_MAX, INT32_MAX - 3, -1000000, 1000000});
  }
  // The usual range includes -1 and 0, so empty rectangles turn up often.
  std::int32_t length() {
    return chance(90) ? between(-1, 10) : pick({INT32_MAX, INT32_MAX - 1, INT32_MIN, -1000000, 1000000});
  }
  // The top byte favours 0, 1, 254 and 255, the values next to the points where a blend keeps one
  // side entirely.
  std::uint32_t pixel() {
    const std::uint32_t t = static_cast<std::uint32_t>(pick({0, 255, between(0, 255), 1, 254}));
    return t << 24 | (std::uniform_int_distribution<std::uint32_t>(0, 0xFFFFFF)(rng));
  }
  std::uint32_t colour() {
    return chance(25) ? static_cast<std::uint32_t>(pick({0, -1, 0x7F7F7F7F, 0x00FFFFFF})) : pixel();
  }
  // Now and then a side is 0, which leaves px empty and tests images without pixels.
  model image() {
    model m;
    m.w = chance(5) ? 0 : between(1, 7);
    m.h = chance(5) ? 0 : between(1, 7);
    for (std::int32_t i = 0; i < m.w * m.h; ++i) m.px.push_back(pixel());
    return m;
  }
  // No value means that the operation is called with a null rectangle.
  std::optional<rect> area() {
    if (chance(35)) return std::nullopt;
    // Braces fix the order of the four draws from left to right; as plain function arguments their
    // order would be unspecified.
    return rect{coordinate(), coordinate(), length(), length()};
  }
  point place() { return {coordinate(), coordinate()}; }
  // The list surrounds both ends, at 0 and at 255, where blending gives way to a plain write or to
  // no change.
  std::int32_t level() { return pick({INT32_MIN, -1, 0, 1, between(0, 255), 128, 254, 255, 256, INT32_MAX}); }
  // 0 is within the usual range, so the case without stripes is drawn too.
  std::int32_t period() { return chance(85) ? between(-9, 9) : pick({INT32_MIN, INT32_MAX}); }
  std::int32_t progress() { return chance(85) ? between(-1, 10) : pick({INT32_MIN, INT32_MAX}); }
  std::int32_t offset() { return chance(80) ? between(-300, 300) : pick({INT32_MIN, INT32_MAX}); }
};

void load(image_buffer& b, const model& m) { set_pixels(b, m.w, m.h, m.px); }

std::string describe(const std::optional<rect>& r) {
  if (!r) return "null";
  return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
         std::to_string(r->height);
}

constexpr int rounds = 4000;

// One round: a random destination and whatever else the operation needs;
// `real` runs the image buffer, `naive` the model. The two must agree.
void check_against_model(
    const char* name,
    const std::function<void(random_source&, model& dst, image_buffer& real, std::string& what)>& run) {
  // Each check starts its own sequence, so its rounds do not depend on which checks ran earlier.
  random_source rs;
  for (int i = 0; i < rounds; ++i) {
    model dst = rs.image();
    image_buffer real;
    load(real, dst);
    std::string what;
    run(rs, dst, real, what);
    // The assertion leaves this function at the first mismatch, so one fault does not print
    // thousands of failures.
    ASSERT_EQ(pixels_of(real), dst.px) << name << " round " << i << ": " << what;
  }
}

TEST(image_buffer_model, fill_and_colour_operations) {
  check_against_model("fill", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const auto r = rs.area();
    const std::uint32_t c = rs.colour();
    what = describe(r);
    // The pointer refers into the optional r, which outlives the call.
    b.fill(c, r ? &*r : nullptr);
    for (std::int64_t y = 0; y < d.h; ++y)
      for (std::int64_t x = 0; x < d.w; ++x)
        if (in_rect(x, y, r ? &*r : nullptr)) d.at(x, y) = c;
  });
  check_against_model("blend_colour", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const auto r = rs.area();
    const std::uint32_t c = rs.colour();
    const std::int32_t t = rs.level();
    what = describe(r) + " t " + std::to_string(t);
    b.blend_colour(c, t, r ? &*r : nullptr);
    // From 255 upwards the destination stays whole, including its top byte. At 0 or below the
    // colour is written whole with its own top byte, and in between blend clears that byte.
    if (t >= 255) return;
    for (std::int64_t y = 0; y < d.h; ++y)
      for (std::int64_t x = 0; x < d.w; ++x)
        if (in_rect(x, y, r ? &*r : nullptr))
          d.at(x, y) = t <= 0 ? c : blend(c, d.get(x, y), static_cast<std::uint32_t>(t));
  });
  check_against_model("add_offset", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const auto r = rs.area();
    // The offsets apply to the channels from the high byte down: o[0] goes to channel 2, o[1] to
    // channel 1 and o[2] to channel 0.
    const std::int32_t o[3] = {rs.offset(), rs.offset(), rs.offset()};
    what = describe(r);
    b.add_offset(o[0], o[1], o[2], r ? &*r : nullptr);
    for (std::int64_t y = 0; y < d.h; ++y)
      for (std::int64_t x = 0; x < d.w; ++x)
        if (in_rect(x, y, r ? &*r : nullptr)) {
          const std::uint32_t p = d.get(x, y);
          // The sum is taken in 64 bits, because INT32_MAX plus a channel would overflow. With
          // -300, 0 and 300, 0x80102030 becomes 0x800020FF: the top byte is kept and the outer
          // channels are clamped.
          d.at(x, y) = (p & 0xFF000000u) | clamp255(std::int64_t{ch(p, 2)} + o[0]) << 16 |
                       clamp255(std::int64_t{ch(p, 1)} + o[1]) << 8 | clamp255(std::int64_t{ch(p, 0)} + o[2]);
        }
  });
  check_against_model("grey_offset", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const auto r = rs.area();
    const std::int32_t o[3] = {rs.offset(), rs.offset(), rs.offset()};
    what = describe(r);
    b.grey_offset(o[0], o[1], o[2], r ? &*r : nullptr);
    for (std::int64_t y = 0; y < d.h; ++y)
      for (std::int64_t x = 0; x < d.w; ++x)
        if (in_rect(x, y, r ? &*r : nullptr)) {
          const std::uint32_t p = d.get(x, y);
          // The mean is rounded down before the offsets are added: 10, 20 and 31 sum to 61 and
          // give 20.
          const std::int64_t g = (ch(p, 0) + ch(p, 1) + ch(p, 2)) / 3;
          d.at(x, y) = (p & 0xFF000000u) | clamp255(g + o[0]) << 16 | clamp255(g + o[1]) << 8 | clamp255(g + o[2]);
        }
  });
}

TEST(image_buffer_model, stripe_fills) {
  for (bool rows : {true, false})
    check_against_model(rows ? "fill_row_stripes" : "fill_column_stripes",
                        [rows](random_source& rs, model& d, image_buffer& b, std::string& what) {
                          const auto r = rs.area();
                          const std::uint32_t c = rs.colour();
                          const std::int32_t p = rs.period(), n = rs.progress();
                          what = describe(r) + " p " + std::to_string(p) + " n " + std::to_string(n);
                          if (rows)
                            b.fill_row_stripes(c, p, n, r ? &*r : nullptr);
                          else
                            b.fill_column_stripes(c, p, n, r ? &*r : nullptr);
                          // Also keeps stripe_on from dividing by a zero period.
                          if (p == 0 || n <= 0) return;
                          // Stripes are counted from the image's edge, not the rectangle's, so
                          // moving the rectangle reveals other parts of the same pattern.
                          for (std::int64_t y = 0; y < d.h; ++y)
                            for (std::int64_t x = 0; x < d.w; ++x)
                              if (in_rect(x, y, r ? &*r : nullptr) && stripe_on(rows ? y : x, p, n)) d.at(x, y) = c;
                        });
}

TEST(image_buffer_model, copies_and_blends) {
  using blend_rule = std::function<std::uint32_t(std::uint32_t s, std::uint32_t d, std::uint32_t k)>;
  struct op {
    const char* name;
    std::function<void(image_buffer&, const image_buffer&, const image_buffer&, point, const rect*)> run;
    blend_rule rule;  // k: the mask pixel
    bool uses_mask;
  };
  // Each row pairs a call on the buffer with the rule for one pixel. The plain copy takes the
  // source pixel with its top byte, while the other rules return a top byte of 0.
  const std::vector<op> ops = {
      {"copy", [](auto& b, auto& s, auto&, point at, const rect* c) { b.copy(s, at, c); },
       [](std::uint32_t s, std::uint32_t, std::uint32_t) { return s; }, false},
      {"alpha_blit", [](auto& b, auto& s, auto&, point at, const rect* c) { b.alpha_blit(s, at, c); },
       [](std::uint32_t s, std::uint32_t d, std::uint32_t) { return blend(s, d, weight(s >> 24)); }, false},
      {"select_blit", [](auto& b, auto& s, auto&, point at, const rect* c) { b.select_blit(s, at, c); },
       [](std::uint32_t s, std::uint32_t d, std::uint32_t) {
         std::uint32_t out = 0;
         const std::uint32_t t = s >> 24;
         // ~t also sets bits above the low byte, so the result is cut back to 8 bits before it is
         // shifted into place.
         for (int i = 0; i < 3; ++i) out |= ((ch(s, i) & ~t & 0xFF) | (ch(d, i) & t)) << (8 * i);
         return out;
       },
       false},
      {"masked_blit", [](auto& b, auto& s, auto& m, point at, const rect* c) { b.masked_blit(s, m, at, c); },
       [](std::uint32_t s, std::uint32_t d, std::uint32_t k) { return blend(s, d, weight(k >> 24)); }, true},
      {"tint_through_mask",
       [](auto& b, auto&, auto& m, point at, const rect* c) { b.tint_through_mask(0x40C08020, m, at, c); },
       [](std::uint32_t, std::uint32_t d, std::uint32_t k) { return blend(0x40C08020, d, weight(k >> 24)); }, true},
  };
  for (const auto& o : ops)
    check_against_model(o.name, [&o](random_source& rs, model& d, image_buffer& b, std::string& what) {
      const model src = rs.image();
      // A mask of its own size, or (tint) the mask in the source's place.
      const model mask = o.uses_mask ? rs.image() : src;
      image_buffer s, m;
      load(s, src);
      load(m, mask);
      const point at = rs.place();
      const auto clip = rs.area();
      what = "at " + std::to_string(at.x) + "," + std::to_string(at.y) + " clip " + describe(clip);
      o.run(b, s, m, at, clip ? &*clip : nullptr);
      // The name selects the special handling, so renaming that row in the table would make the
      // model read the source instead of the mask.
      const bool tint = std::string(o.name) == "tint_through_mask";
      // For the tint the mask is what gets placed, so its size decides which pixels are covered.
      const std::int32_t sw = tint ? mask.w : src.w, sh = tint ? mask.h : src.h;
      each_covered(d, sw, sh, at, clip ? &*clip : nullptr,
                   [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy) {
                     // A mask may be smaller than the source; pixels beyond its edge are left
                     // alone.
                     if (o.uses_mask && !mask.inside(sx, sy)) return;
                     // The tint covers the mask's area, where (sx, sy) may lie outside src, so src
                     // is not read. Its rule ignores this value.
                     const std::uint32_t s_px = tint ? 0 : src.get(sx, sy);
                     d.at(x, y) = o.rule(s_px, d.get(x, y), o.uses_mask ? mask.get(sx, sy) : 0);
                   });
    });
}

TEST(image_buffer_model, cross_fade) {
  check_against_model("cross_fade", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const model src = rs.image();
    image_buffer s;
    load(s, src);
    const point at = rs.place();
    const auto clip = rs.area();
    const std::int32_t w = rs.level();
    what = "w " + std::to_string(w) + " clip " + describe(clip);
    b.cross_fade(s, w, at, clip ? &*clip : nullptr);
    // The level is used directly here, without weight: 255 and above has already returned, and 0
    // or below copies the source pixel with its top byte.
    if (w >= 255) return;
    each_covered(d, src.w, src.h, at, clip ? &*clip : nullptr,
                 [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy) {
                   d.at(x, y) =
                       w <= 0 ? src.get(sx, sy) : blend(src.get(sx, sy), d.get(x, y), static_cast<std::uint32_t>(w));
                 });
  });
}

TEST(image_buffer_model, stretch_copy) {
  check_against_model("stretch_copy", [](random_source& rs, model& d, image_buffer& b, std::string& what) {
    const model src = rs.image();
    image_buffer s;
    load(s, src);
    rect target{rs.coordinate(), rs.coordinate(), rs.length(), rs.length()};
    // Random lengths would rarely equal the source's size, so some rounds force the case in which
    // each pixel maps to exactly one other.
    if (rs.chance(15)) {
      target.width = src.w;
      target.height = src.h;
    }
    const auto clip = rs.area();
    what = "target " + describe(target) + " clip " + describe(clip);
    b.stretch_copy(s, target, clip ? &*clip : nullptr);
    // An empty source has no pixel to read, so the destination must stay as it was.
    if (src.w == 0 || src.h == 0) return;
    for (std::int64_t y = 0; y < d.h; ++y)
      for (std::int64_t x = 0; x < d.w; ++x) {
        // A target with a zero or negative side contains no pixel, so the divisions that follow
        // only see positive sizes.
        if (!in_rect(x, y, &target) || !in_rect(x, y, clip ? &*clip : nullptr)) continue;
        // Positions are measured from the target's corner even when the clip hides it. With a
        // target at x = -1, 5 wide, and a source 2 wide, column 3 reads (3 + 1) * 2 / 5 = 1.
        const std::int64_t sx = (x - target.x) * src.w / target.width;
        const std::int64_t sy = (y - target.y) * src.h / target.height;
        d.at(x, y) = src.get(sx, sy);
      }
  });
}

TEST(image_buffer_model, stripe_copies) {
  for (bool rows : {true, false})
    check_against_model(rows ? "copy_row_stripes" : "copy_column_stripes",
                        [rows](random_source& rs, model& d, image_buffer& b, std::string& what) {
                          const model src = rs.image();
                          image_buffer s;
                          load(s, src);
                          const auto clip = rs.area();
                          const std::int32_t p = rs.period(), n = rs.progress();
                          what = describe(clip) + " p " + std::to_string(p) + " n " + std::to_string(n);
                          if (rows)
                            b.copy_row_stripes(s, p, n, clip ? &*clip : nullptr);
                          else
                            b.copy_column_stripes(s, p, n, clip ? &*clip : nullptr);
                          if (p == 0 || n <= 0) return;
                          // The source lies at (0, 0), so source and destination positions are
                          // equal and the stripes fall on the same lines in both.
                          each_covered(d, src.w, src.h, {0, 0}, clip ? &*clip : nullptr,
                                       [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy) {
                                         if (stripe_on(rows ? y : x, p, n)) d.at(x, y) = src.get(sx, sy);
                                       });
                        });
}

// Both images and the destination share a size most of the time, where
// each pixel is picked once; other sizes take the two steps.
TEST(image_buffer_model, stripes_over_gaps) {
  for (bool rows : {true, false})
    check_against_model(rows ? "copy_stripes_over rows" : "copy_stripes_over columns",
                        [rows](random_source& rs, model& d, image_buffer& b, std::string& what) {
                          // A random image is always drawn first, and in 70 rounds of 100 it is
                          // then replaced by one of the destination's size with new pixels.
                          auto sized_like_d = [&] {
                            model m = rs.image();
                            if (rs.chance(70)) {
                              m.w = d.w, m.h = d.h, m.px.clear();
                              for (std::int32_t i = 0; i < m.w * m.h; ++i) m.px.push_back(rs.pixel());
                            }
                            return m;
                          };
                          const model gaps = sized_like_d(), stripes = sized_like_d();
                          image_buffer g, s;
                          load(g, gaps);
                          load(s, stripes);
                          const auto clip = rs.area();
                          const std::int32_t p = rs.period(), n = rs.progress();
                          what = describe(clip) + " p " + std::to_string(p) + " n " + std::to_string(n);
                          b.copy_stripes_over(g, s, rows, p, n, clip ? &*clip : nullptr);
                          const rect* c = clip ? &*clip : nullptr;
                          // The gaps image goes down first over all it covers, so it also shows
                          // wherever no stripe is drawn or the stripes image is too small.
                          each_covered(d, gaps.w, gaps.h, {0, 0}, c,
                                       [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy) {
                                         d.at(x, y) = gaps.get(sx, sy);
                                       });
                          // Without stripes the result is the gaps image alone, which is why this
                          // return comes after the first step and not before it.
                          if (p == 0 || n <= 0) return;
                          each_covered(d, stripes.w, stripes.h, {0, 0}, c,
                                       [&](std::int64_t x, std::int64_t y, std::int64_t sx, std::int64_t sy) {
                                         if (stripe_on(rows ? y : x, p, n)) d.at(x, y) = stripes.get(sx, sy);
                                       });
                        });
}

}  // namespace
}  // namespace vespra
