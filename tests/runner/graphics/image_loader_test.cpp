/*
 * Runs the BMP and PNG loaders on files built in memory and compares the pixels with words the
 * tests work out themselves. A test fills in bmp_fields or png_options, a support function encodes
 * them, and load_into runs the loader and returns its result with the lines it logged. The
 * expectation is computed from the same sample values without going through the file bytes, so a
 * decoding mistake cannot cancel itself out. Damaged, cut and oversized files must give false, and
 * nearly all of those cases also check for one fixed log line.
 */
#include "runner/graphics/image_loader.h"

#include "tests/support/runner/image_png.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/shared/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::bmp_fields;
using test_support::log_capture;
using test_support::make_bmp;
using test_support::pixels_of;
using pixel_list = std::vector<std::uint32_t>;

// Log lines are compared whole, line ending included. The BMP loader tells a header it refuses
// from a file that ends too early, while the PNG tests expect the same line for both.
const std::string bmp_bad_format = "exception : bmp image loader::load - bad format\r\n";
const std::string bmp_io_error = "exception : bmp image loader::load - i/o error\r\n";
const std::string png_bad_format = "exception : png image loader::load - bad format\r\n";

struct load_result {
  bool ok = false;
  std::vector<std::string> lines;
};

// The capture exists before the loader is made, so lines from the constructor would be caught too,
// and they are copied out before the capture is destroyed. The file is declared ahead of the
// loader, which is given its address, and therefore outlives it.
template <class Loader>
load_result load_into(image_buffer& image, std::string_view bytes) {
  log_capture log(1);
  file_data file;
  file.bytes.append(bytes);
  Loader loader(&file, &image);
  load_result r;
  r.ok = loader.load();
  r.lines = log.lines;
  return r;
}

// Built from a pair of iterators, so zero bytes inside the file do not end the text.
std::string as_text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

load_result load_bmp(image_buffer& image, const std::vector<std::uint8_t>& bytes) {
  return load_into<bmp_image_loader>(image, as_text(bytes));
}

// ---------------------------------------------------------------------------
// BMP

// A channel of the mask widened to 8 bits by repeating its bits from the top.
std::uint32_t widen(std::uint32_t v, std::uint32_t mask) {
  // A zero mask has no lowest set bit, and the search below would shift past bit 31.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The bound is tested before the shift, because a mask that reaches bit 31 would otherwise lead
  // to a shift by 32.
  int count = 0;
  while (shift + count < 32 && ((mask >> (shift + count)) & 1)) ++count;
  // Worked out in 64 bits since a full mask has a count of 32, and shifting a 32-bit 1 that far is
  // undefined.
  const std::uint64_t c = (std::uint64_t{v} >> shift) & ((std::uint64_t{1} << count) - 1);
  // Wider channels keep their top 8 bits without rounding: a 10-bit 0x3FF is shifted by 2 and
  // gives 0xFF.
  if (count >= 8) return static_cast<std::uint32_t>(c >> (count - 8));
  std::uint32_t out = 0;
  // For a 5-bit 10000 the bits are taken in the order 4, 3, 2, 1, 0, 4, 3, 2, which gives
  // 10000100, or 0x84.
  for (int i = 0; i < 8; ++i) {
    const int bit = count - 1 - i % count;  // from the channel's top bit down, again and again
    out |= static_cast<std::uint32_t>((c >> bit) & 1) << (7 - i);
  }
  return out;
}

// The layouts that hold when a file names no masks: 5-5-5 at 16 bits, one byte a channel at 24 and
// 32. Palette depths get the second set as well, but expected_bmp does not use it for them.
std::array<std::uint32_t, 3> plain_masks(int bits) {
  if (bits == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

// Row order plays no part here, because make_bmp takes the values in the order in which pixels_of
// returns them, whatever the sign of the height.
pixel_list expected_bmp(const bmp_fields& f, const pixel_list& values) {
  pixel_list out;
  const auto masks = f.masks ? *f.masks : plain_masks(f.bits);
  for (std::uint32_t v : values) {
    // At 8 bits and below a value is an index, even if the file also has masks. An index past the
    // end of the palette gives 0 instead of an error.
    if (f.bits <= 8)
      out.push_back(v < f.palette.size() ? f.palette[v] : 0);
    else
      out.push_back(widen(v, masks[0]) << 16 | widen(v, masks[1]) << 8 | widen(v, masks[2]));
  }
  return out;
}

// Values cover all that the depth can hold, for example 0 to 3 at 2 bits. The generator is taken
// by reference, so repeated calls carry on its sequence.
pixel_list random_values(std::mt19937& rng, std::size_t n, int bits) {
  pixel_list v(n);
  const std::uint64_t top = bits == 32 ? 0xFFFFFFFFull : (std::uint64_t{1} << bits) - 1;
  for (auto& x : v) x = static_cast<std::uint32_t>(std::uniform_int_distribution<std::uint64_t>(0, top)(rng));
  return v;
}

// The step between entries is odd, so even after the cut to 24 bits no two of 256 entries are
// equal and a wrong index shows up as a wrong colour. Entry 0 is not black, which sets it apart
// from the 0 given for an index outside the palette.
pixel_list palette_of(std::size_t n) {
  pixel_list p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i * 0x010305 + 0x102030) & 0xFFFFFF;
  return p;
}

TEST(bmp_image_loader, documented_cases) {
  image_buffer image;
  // Row order: the first stored row is image row 0 when the height is negative, the last row otherwise.
  for (std::int32_t height : {-10, 10}) {
    bmp_fields f;
    f.width = 1;
    f.height = height;
    pixel_list values(10);
    // Each row has its own grey, so a row that lands in the wrong place is noticed.
    for (std::uint32_t y = 0; y < 10; ++y) values[y] = 0x010101 * (y + 1);
    const auto bytes = make_bmp(f, values);
    ASSERT_TRUE(load_bmp(image, bytes).ok);
    // Without a palette the pixels begin at 14 + 40 = 54, after the file header and the info
    // header. These bytes are the first pixel in the file for either sign of the height; only its
    // place in the image changes.
    const std::uint32_t first_stored = bytes[54] | bytes[55] << 8 | bytes[56] << 16;
    EXPECT_EQ(*image.pixel_at(0, height < 0 ? 0 : 9), first_stored) << height;
  }

  // 24-bit rows are padded to 12 bytes at widths 3 and 4.
  for (std::int32_t width : {3, 4}) {
    bmp_fields f;
    f.width = width;
    f.height = 2;
    // Rows are filled up to a multiple of 4 bytes: width 3 needs 9 bytes and gets 3 more, width 4
    // needs exactly 12.
    EXPECT_EQ(test_support::bmp_row_bytes(24, width), 12u);
    pixel_list values(static_cast<std::size_t>(width) * 2);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(0x111111 * (i + 1));
    const auto bytes = make_bmp(f, values);
    EXPECT_EQ(bytes.size(), 54u + 24u);
    ASSERT_TRUE(load_bmp(image, bytes).ok);
    EXPECT_EQ(pixels_of(image), values);
  }

  {  // 1 bit, width 10: rows of 4 bytes, pixel 9 is bit 6 of the second byte.
    bmp_fields f;
    f.width = 10;
    f.height = 1;
    f.bits = 1;
    f.palette = {0x000000, 0xABCDEF};
    pixel_list values(10, 0);
    values[9] = 1;
    const auto bytes = make_bmp(f, values);
    // The palette has two entries of 4 bytes each, and the 10 bits of the row take 2 bytes, filled
    // up to 4. Pixel 8 is the top bit of the second byte, so pixel 9 is 0x40.
    EXPECT_EQ(bytes.size(), 54u + 8u + 4u);
    EXPECT_EQ(bytes[54 + 8 + 1], 0x40);
    ASSERT_TRUE(load_bmp(image, bytes).ok);
    pixel_list want(10, 0);
    want[9] = 0xABCDEF;
    EXPECT_EQ(pixels_of(image), want);
  }

  {  // 8 bits with 16 colours used: a 16-entry palette; index 200 is opaque black.
    bmp_fields f;
    f.width = 3;
    f.height = 1;
    f.bits = 8;
    f.colours_used = 16;
    f.palette = palette_of(16);
    ASSERT_TRUE(load_bmp(image, make_bmp(f, {5, 200, 15})).ok);
    EXPECT_EQ(pixels_of(image), (pixel_list{f.palette[5], 0, f.palette[15]}));
  }

  {  // 16 bits plain: 5-5-5.
    bmp_fields f;
    f.width = 2;
    f.height = 1;
    f.bits = 16;
    // 0x4210 holds 16 in each of its three channels, which widens to 0x84. Filling the low bits
    // with zeros would give 0x80 instead, and 0x7FFF would not reach full white.
    ASSERT_TRUE(load_bmp(image, make_bmp(f, {0x7FFF, 0x4210})).ok);
    EXPECT_EQ(pixels_of(image), (pixel_list{0x00FFFFFF, 0x00848484}));
  }

  {  // 16 bits with bit fields 5-6-5: green 63 is 0xFF.
    bmp_fields f;
    f.width = 1;
    f.height = 1;
    f.bits = 16;
    f.compression = 3;
    f.masks = std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F};
    ASSERT_TRUE(load_bmp(image, make_bmp(f, {0x07E0})).ok);
    EXPECT_EQ(pixels_of(image), (pixel_list{0x0000FF00}));
  }

  {  // A 108-byte header: 68 bytes skipped before the palette.
    bmp_fields f;
    f.header_size = 108;
    f.width = 2;
    f.height = 1;
    f.bits = 8;
    f.colours_used = 4;
    f.palette = palette_of(4);
    const auto bytes = make_bmp(f, {3, 1});
    // The palette takes 4 entries of 4 bytes, and the row of 2 index bytes is filled up to 4.
    EXPECT_EQ(bytes.size(), 14u + 108u + 16u + 4u);
    ASSERT_TRUE(load_bmp(image, bytes).ok);
    EXPECT_EQ(pixels_of(image), (pixel_list{f.palette[3], f.palette[1]}));
  }

  {  // A mask of 0 gives a channel of 0; a 32-bit mask takes the top 8 bits.
    bmp_fields f;
    f.width = 1;
    f.height = 1;
    f.bits = 32;
    f.compression = 3;
    // Red takes the top byte of the value, 0x9A. Blue is the single bit 31, which is set here and
    // repeats eight times to 0xFF.
    f.masks = std::array<std::uint32_t, 3>{0xFFFFFFFF, 0, 0x80000000};
    ASSERT_TRUE(load_bmp(image, make_bmp(f, {0x9A345678})).ok);
    EXPECT_EQ(pixels_of(image), (pixel_list{0x009A00FF}));
  }
}

TEST(bmp_image_loader, bad_headers_give_false_with_one_line) {
  struct row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(bmp_fields&);
  };
  // Each row spoils one field of a default file, so the failure can come from that field alone.
  // Several values lie just outside a limit, such as a header size of 39 or a side of 4097.
  // INT_MIN needs its own row because negating it does not fit in 32 bits, so an absolute value
  // cannot be relied on to catch it.
  const std::vector<row> rows = {
      {"signature", [](bmp_fields& f) { f.signature = "BA"; }},
      {"run-length compression", [](bmp_fields& f) { f.compression = 1; }},
      {"compression 2", [](bmp_fields& f) { f.compression = 2; }},
      {"planes 2", [](bmp_fields& f) { f.planes = 2; }},
      {"planes 0", [](bmp_fields& f) { f.planes = 0; }},
      {"width 0", [](bmp_fields& f) { f.width = 0; }},
      {"width 4097", [](bmp_fields& f) { f.width = 4097; }},
      {"width -1", [](bmp_fields& f) { f.width = -1; }},
      {"height 0", [](bmp_fields& f) { f.height = 0; }},
      {"height 4097", [](bmp_fields& f) { f.height = 4097; }},
      {"height -4097", [](bmp_fields& f) { f.height = -4097; }},
      {"height INT_MIN", [](bmp_fields& f) { f.height = INT32_MIN; }},
      {"3 bits", [](bmp_fields& f) { f.bits = 3; }},
      {"0 bits", [](bmp_fields& f) { f.bits = 0; }},
      {"header 39", [](bmp_fields& f) { f.header_size = 39; }},
      {"header 12", [](bmp_fields& f) { f.header_size = 12; }},
  };
  for (const auto& r : rows) {
    bmp_fields f;
    r.change(f);
    // A new buffer for each row, so has_pixels speaks of this load and not of an earlier one.
    image_buffer image;
    const load_result got = load_bmp(image, make_bmp(f, pixel_list(12, 0x123456)));
    EXPECT_FALSE(got.ok) << r.name;
    EXPECT_EQ(got.lines, std::vector<std::string>{bmp_bad_format}) << r.name;
    EXPECT_FALSE(image.has_pixels()) << r.name;
  }
}

TEST(bmp_image_loader, sizes_beyond_the_file_are_io_errors_before_any_allocation) {
  // A field patched into a good 100-byte file after it was written.
  struct row {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    bool bit_fields;
  };
  // Offsets count from the start of the file, so the info header begins at 14. An enormous header
  // size is reported as an i/o error, unlike one below 40, because it claims bytes that the file
  // does not have.
  const std::vector<row> rows = {
      {"colours used 2^31 - 1", 46, INT32_MAX, false},    {"important colours 2^31 - 1", 50, INT32_MAX, false},
      {"header size 2^31 - 1", 14, INT32_MAX, false},     {"header size 2^32 - 1", 14, UINT32_MAX, false},
      {"bit-field header 2^31 - 1", 14, INT32_MAX, true},
  };
  for (const auto& r : rows) {
    bmp_fields f;
    f.width = 2;
    f.height = 2;
    f.bits = 8;
    f.palette = palette_of(4);
    f.colours_used = 4;
    auto bytes = make_bmp(f, {0, 1, 2, 3});
    // The file needs 54 + 16 + 8 = 78 bytes for headers, palette and two padded rows, and zeros
    // fill it up to 100.
    bytes.resize(100, 0);
    // Header fields are stored low byte first, so byte i takes bits 8 * i and up.
    for (int i = 0; i < 4; ++i) bytes[r.offset + i] = static_cast<std::uint8_t>(r.value >> (8 * i));
    // Byte 30 is the low byte of the compression field, and 3 selects bit fields.
    if (r.bit_fields) bytes[30] = 3;
    image_buffer image;
    const load_result got = load_bmp(image, bytes);
    EXPECT_FALSE(got.ok) << r.name;
    EXPECT_EQ(got.lines, std::vector<std::string>{bmp_io_error}) << r.name;
    EXPECT_FALSE(image.has_pixels()) << r.name;
  }

  // Negative colour counts mean no palette.
  bmp_fields f;
  // Both counts are signed here. Read as unsigned they would be huge and fail like the rows above;
  // the file must load with its pixels directly after the header.
  f.colours_used = -5;
  f.colours_important = INT32_MIN;
  image_buffer image;
  const pixel_list values(12, 0x123456);
  EXPECT_TRUE(load_bmp(image, make_bmp(f, values)).ok);
  EXPECT_EQ(pixels_of(image), values);
}

// Each depth, row order and header size; the bit-field layouts of V4 and V5
// headers decode like their 40-byte twins.
TEST(bmp_image_loader, every_depth_order_and_header) {
  struct layout {
    int bits;
    std::optional<std::array<std::uint32_t, 3>> masks;
  };
  // The set covers plain layouts, masks that spell out the plain layout, and masks that differ
  // from it. The 10-10-10 layout has channels wider than 8 bits and so exercises the cut to the
  // top bits, where 5 and 6 bits exercise the repeating.
  const std::vector<layout> layouts = {
      {1, {}},
      {2, {}},
      {4, {}},
      {8, {}},
      {16, {}},
      {24, {}},
      {32, {}},
      {16, std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F}},
      {16, std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}},
      {24, std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}},
      {32, std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}},
      {32, std::array<std::uint32_t, 3>{0x3FF00000, 0x000FFC00, 0x000003FF}},
      {8, std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F}},  // masks read, palette used
  };
  for (const auto& l : layouts)
    for (std::int32_t order : {1, -1}) {
      // Filled in the first pass of the header loop, so 40 has to stay first in that list. The
      // longer headers are then compared with it.
      pixel_list twin;
      for (std::uint32_t header : {40u, 108u, 124u}) {
        bmp_fields f;
        f.header_size = header;
        f.width = 5;
        f.height = 3 * order;
        f.bits = static_cast<std::uint16_t>(l.bits);
        f.masks = l.masks;
        f.compression = l.masks ? 3 : 0;
        // A full palette, so that each random index has an entry.
        if (l.bits <= 8) f.palette = palette_of(std::size_t{1} << l.bits);
        std::mt19937 again(l.bits * 1000 + order);  // the same values at each header size
        const pixel_list same = random_values(again, 15, l.bits);
        image_buffer image;
        const load_result got = load_bmp(image, make_bmp(f, same));
        const std::string what = std::to_string(l.bits) + " bits, order " + std::to_string(order) + ", header " +
                                 std::to_string(header) + (l.masks ? ", bit fields" : "");
        ASSERT_TRUE(got.ok) << what;
        EXPECT_TRUE(got.lines.empty()) << what;
        EXPECT_EQ(image.width(), 5) << what;
        EXPECT_EQ(image.height(), 3) << what;
        EXPECT_EQ(pixels_of(image), expected_bmp(f, same)) << what;
        if (header == 40)
          twin = pixels_of(image);
        else
          EXPECT_EQ(pixels_of(image), twin) << what;
      }
    }
}

// 24-bit rows go four pixels a step where the file has room to read ahead:
// every width around the step, both row orders, plain and as bit fields,
// the file ending right after its last row, and the same rows with bytes
// after them.
TEST(bmp_image_loader, twenty_four_bit_rows_of_every_width_near_the_step) {
  // One generator runs through all the cases, which gives them different values, and the fixed
  // seed makes a failure repeatable.
  std::mt19937 rng(24);
  // Widths that are multiples of 4 end exactly on a step, and the others leave one to three pixels
  // over for the end of the row.
  for (std::int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 21, 33})
    for (std::int32_t order : {1, -1})
      for (bool fields : {false, true})
        for (std::size_t tail : {0u, 3u, 16u}) {
          bmp_fields f;
          f.width = width;
          f.height = 3 * order;
          if (fields) {
            f.compression = 3;
            f.masks = plain_masks(24);
          }
          const pixel_list values = random_values(rng, static_cast<std::size_t>(width) * 3, 24);
          std::vector<std::uint8_t> file = make_bmp(f, values);
          // With no tail and a width that is a multiple of 4, the last row has no padding either,
          // so nothing follows its final pixel. The 3 and 16 extra bytes allow some reading ahead,
          // but none of them may reach the image.
          file.insert(file.end(), tail, 0xEE);
          image_buffer image;
          const load_result got = load_bmp(image, file);
          const std::string what = "width " + std::to_string(width) + ", order " + std::to_string(order) +
                                   (fields ? ", bit fields" : "") + ", " + std::to_string(tail) + " bytes after";
          ASSERT_TRUE(got.ok) << what;
          EXPECT_TRUE(got.lines.empty()) << what;
          EXPECT_EQ(pixels_of(image), expected_bmp(f, values)) << what;
        }
}

TEST(bmp_image_loader, every_prefix_of_a_good_file_gives_false_with_one_line) {
  // One file has a palette and the other a long header with masks, so the cuts fall in different
  // kinds of section.
  std::vector<bmp_fields> files(2);
  files[0].bits = 8;
  files[0].colours_used = 3;
  files[0].palette = palette_of(3);
  files[1].header_size = 124;
  files[1].bits = 16;
  files[1].compression = 3;
  files[1].masks = std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F};
  for (const auto& f : files) {
    const auto bytes = make_bmp(f, pixel_list(12, 2));
    image_buffer whole;
    // The whole file loads, which shows that the failures below come from the cut and not from the
    // fields.
    ASSERT_TRUE(load_bmp(whole, bytes).ok);
    // The cuts run from an empty file to one that lacks a single byte. Even a cut inside the
    // signature must be reported as an i/o error, not as a bad format.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      image_buffer image;
      const load_result got = load_bmp(image, {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)});
      EXPECT_FALSE(got.ok) << n;
      EXPECT_EQ(got.lines, std::vector<std::string>{bmp_io_error}) << n;
    }
  }
}

// ---------------------------------------------------------------------------
// PNG

std::uint32_t to_8(std::uint32_t sample, int depth) {
  // Sixteen-bit samples keep their upper byte without rounding: 0x12FF gives 0x12.
  if (depth == 16) return sample >> 8;
  if (depth == 8) return sample;
  // The division is exact, as 255 divided by the largest sample is 255, 85 or 17 at depths 1, 2
  // and 4. Sample 2 at depth 2 gives 170, which is 10101010 in binary.
  return sample * 255 / ((1u << depth) - 1);  // libpng's expansion repeats the bits: the same value
}

// The pixel word the loader must give, from the samples the fixture wrote.
std::uint32_t expected_png_pixel(const test_support::png_options& o, std::uint32_t x, std::uint32_t y) {
  auto s = [&](int c) { return test_support::png_sample(o, x, y, c); };
  // The top byte stays 0 for an image without any transparency, while one with a transparency
  // chunk has 255 in its opaque pixels. The two kinds of opaque pixel therefore differ in the
  // word.
  std::uint32_t r = 0, g = 0, b = 0, t = 0;
  switch (o.colour_type) {
    case 0:
      r = g = b = to_8(s(0), o.depth);
      // The raw sample is compared, before it is narrowed to 8 bits. Two 16-bit samples that share
      // an upper byte must not both become transparent.
      if (o.trns_colour) t = s(0) == (*o.trns_colour)[0] ? 0 : 255;
      break;
    case 2:
      r = to_8(s(0), o.depth);
      g = to_8(s(1), o.depth);
      b = to_8(s(2), o.depth);
      if (o.trns_colour)
        t = (s(0) == (*o.trns_colour)[0] && s(1) == (*o.trns_colour)[1] && s(2) == (*o.trns_colour)[2]) ? 0 : 255;
      break;
    case 3: {
      // A palette index is used as it is and not widened like the grey and colour samples.
      const std::uint32_t i = s(0);
      const auto e = test_support::png_palette_entry(static_cast<int>(i));
      r = e[0];
      g = e[1];
      b = e[2];
      // The chunk may hold fewer entries than the palette, and the indexes past its end are
      // opaque.
      if (!o.trns_alpha.empty()) t = i < o.trns_alpha.size() ? o.trns_alpha[i] : 255;
      break;
    }
    case 4:
      r = g = b = to_8(s(0), o.depth);
      t = to_8(s(1), o.depth);
      break;
    case 6:
      r = to_8(s(0), o.depth);
      g = to_8(s(1), o.depth);
      b = to_8(s(2), o.depth);
      t = to_8(s(3), o.depth);
      break;
  }
  return t << 24 | r << 16 | g << 8 | b;
}

// Interlacing is ignored here because it changes the order of storage, not the picture.
pixel_list expected_png(const test_support::png_options& o) {
  pixel_list out;
  for (std::uint32_t y = 0; y < o.height; ++y)
    for (std::uint32_t x = 0; x < o.width; ++x) out.push_back(expected_png_pixel(o, x, y));
  return out;
}

std::vector<test_support::png_options> every_png_kind() {
  std::vector<test_support::png_options> kinds;
  // These are the 15 pairs of colour type and depth that PNG allows. With and without interlacing
  // they make 30 kinds.
  const std::vector<std::pair<int, std::vector<int>>> depths = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (const auto& [type, list] : depths)
    for (int depth : list)
      for (bool interlaced : {false, true}) {
        test_support::png_options o;
        // Neither side is a multiple of 8, so the interlace passes end in incomplete blocks, and
        // at depths 1, 2 and 4 a full row of 11 samples ends in the middle of a byte.
        o.width = 11;
        o.height = 9;
        o.colour_type = type;
        o.depth = depth;
        o.interlaced = interlaced;
        kinds.push_back(o);
      }
  return kinds;
}

TEST(png_image_loader, every_colour_type_depth_and_interlace) {
  for (const auto& o : every_png_kind()) {
    image_buffer image;
    const load_result got = load_into<png_image_loader>(image, test_support::make_png(o));
    const std::string what =
        "type " + std::to_string(o.colour_type) + " depth " + std::to_string(o.depth) + (o.interlaced ? " Adam7" : "");
    ASSERT_TRUE(got.ok) << what;
    EXPECT_TRUE(got.lines.empty()) << what;
    EXPECT_EQ(image.width(), 11) << what;
    EXPECT_EQ(image.height(), 9) << what;
    EXPECT_EQ(pixels_of(image), expected_png(o)) << what;
  }
}

TEST(png_image_loader, transparency_chunks_go_into_the_top_byte_as_they_are) {
  std::vector<test_support::png_options> rows;
  test_support::png_options palette;
  palette.colour_type = 3;
  palette.depth = 4;
  // Four entries for a depth that allows 16 indexes, so indexes 4 to 15 test the default of 255.
  palette.trns_alpha = {0, 128, 255, 7};
  rows.push_back(palette);
  test_support::png_options grey;
  grey.colour_type = 0;
  grey.depth = 2;
  // The transparent value is copied from a pixel of the same picture, which makes sure that at
  // least one pixel matches.
  grey.trns_colour =
      std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(test_support::png_sample(grey, 1, 1, 0)), 0, 0};
  rows.push_back(grey);
  test_support::png_options rgb;
  rgb.colour_type = 2;
  rgb.depth = 16;
  // All three samples come from one pixel, because a colour is transparent only if red, green and
  // blue match together at their full 16 bits.
  rgb.trns_colour = std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(test_support::png_sample(rgb, 2, 3, 0)),
                                                 static_cast<std::uint16_t>(test_support::png_sample(rgb, 2, 3, 1)),
                                                 static_cast<std::uint16_t>(test_support::png_sample(rgb, 2, 3, 2))};
  rows.push_back(rgb);
  for (auto& o : rows)
    for (bool interlaced : {false, true}) {
      o.interlaced = interlaced;
      image_buffer image;
      ASSERT_TRUE(load_into<png_image_loader>(image, test_support::make_png(o)).ok) << o.colour_type;
      const pixel_list want = expected_png(o);
      EXPECT_EQ(pixels_of(image), want) << o.colour_type;
      // Checks the fixture itself: with all top bytes equal, the comparison above could pass for a
      // loader that treats each pixel alike.
      EXPECT_NE(std::count_if(want.begin(), want.end(), [](std::uint32_t p) { return p >> 24 == 0; }), 0);
      EXPECT_NE(std::count_if(want.begin(), want.end(), [](std::uint32_t p) { return p >> 24 != 0; }), 0);
    }
}

TEST(png_image_loader, images_to_png_and_back_keep_every_word) {
  image_buffer image;
  image.create(6, 4);
  // x + 7 * y + 1 differs for each pixel as x stays below 7, and the product wraps as unsigned
  // arithmetic. The words vary in the top byte too, so a loader that forced or multiplied in the
  // alpha would be noticed.
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 6; ++x)
      *image.pixel_at(x, y) = 0x3F1E2D4Cu * static_cast<std::uint32_t>(x + 7 * y + 1);
  const std::string png = test_support::png_from_image(image);
  // The same bytes are read by the loader and by the support reader. A mismatch in the first
  // comparison alone points to the loader, one in both to the writer.
  image_buffer loaded, helper;
  ASSERT_TRUE(load_into<png_image_loader>(loaded, png).ok);
  EXPECT_EQ(pixels_of(loaded), pixels_of(image));
  ASSERT_TRUE(test_support::image_from_png(png, helper));
  EXPECT_EQ(pixels_of(helper), pixels_of(image));
}

TEST(png_image_loader, oversized_and_damaged_files_fail_cleanly) {
  // The file is well formed and just too wide, so the refusal has to come from the size check. The
  // buffer must still be without pixels afterwards.
  test_support::png_options wide;
  wide.width = 20000;
  wide.height = 1;
  image_buffer image;
  load_result got = load_into<png_image_loader>(image, test_support::make_png(wide));
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.lines, std::vector<std::string>{png_bad_format});
  EXPECT_FALSE(image.has_pixels());

  test_support::png_options small;
  small.colour_type = 6;
  const std::string good = test_support::make_png(small);
  // The end chunk (12 bytes) is never read, and the last data chunk's CRC
  // (4 bytes) only once a later chunk is asked for.
  const std::size_t needed = good.size() - 12 - 4;
  // Any cut before this point takes away something the loader reads, so it has to fail. Longer
  // cuts are not tried, as they may load.
  for (std::size_t n = 0; n < needed; ++n) {
    image_buffer cut;
    got = load_into<png_image_loader>(cut, good.substr(0, n));
    EXPECT_FALSE(got.ok) << n;
    EXPECT_EQ(got.lines, std::vector<std::string>{png_bad_format}) << n;
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string damaged = good;
    // XOR with a nonzero value changes the byte whatever it was, so no pass runs on an intact file
    // by chance.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    image_buffer any;
    got = load_into<png_image_loader>(any, damaged);
    // Before this point damage must be noticed. In the last 16 bytes either outcome is accepted,
    // but a failure still has to log its one line.
    if (i < needed) {
      EXPECT_FALSE(got.ok) << i;
    }
    if (!got.ok) {
      EXPECT_EQ(got.lines, std::vector<std::string>{png_bad_format}) << i;
    }
  }
  got = load_into<png_image_loader>(image, "");
  EXPECT_FALSE(got.ok);
}

TEST(png_image_loader, grey_of_two_bits_is_opaque_grey) {
  test_support::png_options o;
  o.colour_type = 0;
  o.depth = 2;
  image_buffer image;
  ASSERT_TRUE(load_into<png_image_loader>(image, test_support::make_png(o)).ok);
  // Checked without expected_png, so a mistake in that helper cannot hide one in the loader. No
  // transparency is stored, hence the top byte of 0, and equal channels show that the samples were
  // spread to all three colours.
  for (std::uint32_t p : pixels_of(image)) {
    EXPECT_EQ(p >> 24, 0u);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
  }
}

}  // namespace
}  // namespace vespra
