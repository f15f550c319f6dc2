/*
 * Drives the PNG to BMP converter through real files: PNGs are built in memory, written to a
 * scratch folder, converted, and the resulting BMP is read back and checked. The BMP parser and
 * pixel lookup here work from the bytes alone, while the expected colours are computed from the
 * PNG's own options and sample generator, so both sides must be given the same options. One table
 * of colour types and depths feeds two parameterised suites, the second using an outside decoder
 * as reference. The remaining tests cover exact layouts, refused input with its reason, size
 * limits and replacing files.
 */
#include "converter/media/png_to_bmp.h"

#include "converter/toolkit/allocation.h"
#include "media_test_util.h"
#include "tests/support/shared/picture_files.h"

namespace {

using namespace media_test;
using test_support::make_png;
using test_support::png_options;
using test_support::png_sample;

// Holds the header fields as stored, plus the colour table and pixel rows cut out by offset.
// Everything starts at zero, so a file too short to parse also fails the later field checks.
struct bmp_file {
  std::uint32_t file_size = 0, offset = 0, info_size = 0, width = 0, height = 0, compression = 0, image_size = 0,
                xppm = 0, yppm = 0, used = 0, important = 0, reserved = 0;
  std::uint16_t planes = 0, bpp = 0;
  std::string table;   // 4 bytes an entry
  std::string pixels;  // rows bottom-up
  std::size_t stride = 0;
};

// A file below 54 bytes, the two headers together, records a failure and returns the zeroed
// struct, because the reads below would run past the end.
bmp_file parse_bmp(const std::string& s) {
  bmp_file b;
  EXPECT_GE(s.size(), 54u);
  if (s.size() < 54) return b;
  EXPECT_EQ(s.substr(0, 2), "BM");
  b.file_size = le32(s, 2);
  b.reserved = le32(s, 6);
  b.offset = le32(s, 10);
  b.info_size = le32(s, 14);
  b.width = le32(s, 18);
  b.height = le32(s, 22);
  b.planes = le16(s, 26);
  b.bpp = le16(s, 28);
  b.compression = le32(s, 30);
  b.image_size = le32(s, 34);
  b.xppm = le32(s, 38);
  b.yppm = le32(s, 42);
  b.used = le32(s, 46);
  b.important = le32(s, 50);
  // The table is whatever lies between the headers and the pixel offset: empty when the offset is
  // 54, 1024 bytes when it is 1078.
  b.table = s.substr(54, b.offset - 54);
  b.pixels = s.substr(b.offset);
  // Rows are padded to a multiple of 4 bytes. At 24 bits and width 13 that is (312 + 31) / 32 * 4
  // = 40 bytes for 39 bytes of pixels.
  b.stride = (std::size_t{b.bpp} * b.width + 31) / 32 * 4;
  return b;
}

// Blue, green, red of the BMP pixel at (x, y) counted from the top.
std::array<int, 3> bmp_pixel(const bmp_file& b, std::uint32_t x, std::uint32_t y) {
  // Row 0 of the picture is the last one stored, hence the count back from height - 1.
  const std::string row = b.pixels.substr((b.height - 1 - y) * b.stride, b.stride);
  // Goes through unsigned char because a plain char may be signed, and a byte such as 0xFF would
  // come out as -1.
  auto u = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)); };
  if (b.bpp == 24) return {u(row[3 * x]), u(row[3 * x + 1]), u(row[3 * x + 2])};
  const std::size_t bit = std::size_t{x} * b.bpp;
  // Pixels are packed from the high bits down. At 4 bits, x = 5 starts at bit 20: byte 2, shifted
  // by 8 - 4 - 4 = 0, so it is the low nibble; x = 4 is shifted by 4 and takes the high one.
  const int index = (u(row[bit / 8]) >> (8 - b.bpp - bit % 8)) & ((1 << b.bpp) - 1);
  return {u(b.table[4 * index]), u(b.table[4 * index + 1]), u(b.table[4 * index + 2])};
}

// What the PNG's pixel (x, y) should become: blue, green, red at 8 bits.
std::array<int, 3> expected_pixel(const png_options& o, std::uint32_t x, std::uint32_t y) {
  // Scales a sample to 0..255. Below 8 bits the largest value must reach 255: at depth 2 the
  // sample 1 becomes 255 / 3 = 85, and 3 becomes 255.
  auto to8 = [&](std::uint32_t v) -> int {
    if (o.depth == 16) return static_cast<int>(v >> 8);  // the high byte
    if (o.depth == 8) return static_cast<int>(v);
    return static_cast<int>(v * 255 / ((1u << o.depth) - 1));
  };
  // A palette sample is an index, so it is looked up as it stands and not scaled.
  if (o.colour_type == 3) {
    const auto e = test_support::png_palette_entry(static_cast<int>(png_sample(o, x, y, 0)));
    return {e[2], e[1], e[0]};
  }
  // Type 4 is grey with alpha. Alpha plays no part in the expected colour, here or for type 6
  // below.
  if (o.colour_type == 0 || o.colour_type == 4) {
    const int g = to8(png_sample(o, x, y, 0));
    return {g, g, g};
  }
  return {to8(png_sample(o, x, y, 2)), to8(png_sample(o, x, y, 1)), to8(png_sample(o, x, y, 0))};
}

// The first three fields choose the PNG; bpp and colours are what the BMP must have, with colours
// counting table entries and 0 meaning no table.
struct image_case {
  int type;
  int depth;
  bool interlaced;
  int bpp;
  int colours;
};

// Test names must be unique within a suite. The suffix keeps a pair such as type 0, depth 2 apart
// from its interlaced twin.
std::string case_name(const ::testing::TestParamInfo<image_case>& info) {
  const auto& c = info.param;
  return "Type" + std::to_string(c.type) + "Depth" + std::to_string(c.depth) + (c.interlaced ? "Interlaced" : "");
}

class PngToBmpImages : public ::testing::TestWithParam<image_case> {};

TEST_P(PngToBmpImages, HeaderAndPixelsAsTheTableGivesThem) {
  const auto& c = GetParam();
  const fs::path dir = scratch_dir();
  // Width 13 leaves padding at each BMP depth in the table: 2, 7, 13 and 39 bytes of pixels in
  // rows of 4, 8, 16 and 40.
  png_options o{.width = 13, .height = 6, .colour_type = c.type, .depth = c.depth, .interlaced = c.interlaced};
  // Twenty entries at depth 8 leave the palette shorter than the 256 entries the BMP table must
  // still have.
  if (c.type == 3) o.palette_size = c.depth == 8 ? 20 : 0;
  write_file(dir / "in.png", make_png(o));
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);

  const std::string bytes = read_file(dir / "out.bmp");
  const bmp_file b = parse_bmp(bytes);
  // Table bytes (t) and pixel bytes (q) are worked out from the case, not from the parsed header.
  // At 8 bits, t = 4 * 256 = 1024 and q = 16 * 6 = 96, so the file must have 96 + 54 + 1024 = 1174
  // bytes.
  const std::uint32_t t = 4u * c.colours;
  const std::uint32_t q = static_cast<std::uint32_t>((c.bpp * 13 + 31) / 32 * 4 * 6);
  EXPECT_EQ(b.file_size, bytes.size());
  EXPECT_EQ(b.file_size, q + 54 + t);
  EXPECT_EQ(b.reserved, 0u);
  EXPECT_EQ(b.offset, 54 + t);
  EXPECT_EQ(b.info_size, 40u);
  EXPECT_EQ(b.width, 13u);
  EXPECT_EQ(b.height, 6u);
  EXPECT_EQ(b.planes, 1);
  EXPECT_EQ(b.bpp, c.bpp);
  EXPECT_EQ(b.compression, 0u);
  EXPECT_EQ(b.image_size, q);
  EXPECT_EQ(b.xppm, 2200u);
  EXPECT_EQ(b.yppm, 2200u);
  EXPECT_EQ(b.used, 0u);
  EXPECT_EQ(b.important, 0u);
  // The assertion ends the test at the first wrong pixel, so one misplaced row does not print
  // dozens of failures.
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 13; ++x) ASSERT_EQ(bmp_pixel(b, x, y), expected_pixel(o, x, y)) << x << "," << y;
  // Row padding is zero.
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::size_t i = (std::size_t{b.bpp} * 13 + 7) / 8; i < b.stride; ++i) EXPECT_EQ(b.pixels[y * b.stride + i], 0);
}

// The first fifteen rows are the type and depth pairs PNG allows; the last five repeat some of
// them interlaced. Two-bit input is expected at 4 bits with 16 entries, and 16-bit samples come
// down to 8.
const image_case all_images[] = {
    {0, 1, false, 1, 2},   {0, 2, false, 4, 16},  {0, 4, false, 4, 16},   {0, 8, false, 8, 256}, {0, 16, false, 8, 256},
    {2, 8, false, 24, 0},  {2, 16, false, 24, 0}, {3, 1, false, 1, 2},    {3, 2, false, 4, 16},  {3, 4, false, 4, 16},
    {3, 8, false, 8, 256}, {4, 8, false, 8, 256}, {4, 16, false, 8, 256}, {6, 8, false, 24, 0},  {6, 16, false, 24, 0},
    {0, 2, true, 4, 16},   {3, 4, true, 4, 16},   {2, 8, true, 24, 0},    {6, 16, true, 24, 0},  {4, 8, true, 8, 256},
};

INSTANTIATE_TEST_SUITE_P(EveryTypeAndDepth, PngToBmpImages, ::testing::ValuesIn(all_images), case_name);

// ImageMagick's decoding of the same PNG, alpha dropped, as the reference.
class PngToBmpAgainstImageMagick : public ::testing::TestWithParam<image_case> {};

TEST_P(PngToBmpAgainstImageMagick, ComparePrintsZero) {
  const std::string compare = find_tool("compare");
  if (compare.empty() || !fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const auto& c = GetParam();
  const fs::path dir = scratch_dir();
  png_options o{.width = 21, .height = 9, .colour_type = c.type, .depth = c.depth, .interlaced = c.interlaced};
  write_file(dir / "in.png", make_png(o));
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);
  // Turning alpha off keeps the stored colours instead of blending them with a background, which
  // matches a converter that drops alpha.
  auto r = run_tool("/usr/bin/convert " + quoted(dir / "in.png") + " -alpha off -depth 8 " + quoted(dir / "ref.ppm") +
                    " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  // 16-bit samples: libpng keeps the high byte where ImageMagick rounds, one level apart at most.
  const std::string fuzz = c.depth == 16 ? " -fuzz 0.5%" : "";
  // The compare tool prints its count of differing pixels on stderr, so stderr is folded into the
  // captured text. Any warning there also fails the check against "0".
  r = run_tool(compare + " -metric AE" + fuzz + " " + quoted(dir / "out.bmp") + " " + quoted(dir / "ref.ppm") +
               " null: 2>&1");
  EXPECT_EQ(r.out, "0") << r.out;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndDepth, PngToBmpAgainstImageMagick, ::testing::ValuesIn(all_images), case_name);

TEST(PngToBmp, RgbaThreeByTwoIs78BytesBottomRowFirst) {
  const fs::path dir = scratch_dir();
  png_options o{.width = 3, .height = 2, .colour_type = 6, .depth = 8};
  write_file(dir / "in.png", make_png(o));
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);
  const std::string bytes = read_file(dir / "out.bmp");
  // Three pixels take 9 bytes, padded to 12; two rows and the 54 header bytes make 78.
  ASSERT_EQ(bytes.size(), 78u);
  // First stored row: PNG row 1, blue green red, then three zero bytes.
  std::string row;
  for (std::uint32_t x = 0; x < 3; ++x)
    for (int c : {2, 1, 0}) row += static_cast<char>(png_sample(o, x, 1, c));
  row += std::string(3, '\0');
  EXPECT_EQ(bytes.substr(54, 12), row);
}

TEST(PngToBmp, TwoBitGreyOfWidthFiveHasSixteenEntriesStartingWithTheRamp) {
  const fs::path dir = scratch_dir();
  png_options o{.width = 5, .height = 3, .colour_type = 0, .depth = 2};
  write_file(dir / "in.png", make_png(o));
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);
  const bmp_file b = parse_bmp(read_file(dir / "out.bmp"));
  EXPECT_EQ(b.bpp, 4);
  ASSERT_EQ(b.table.size(), 64u);
  // The length is passed explicitly because the text contains NULs and would otherwise end at the
  // first byte.
  const std::string ramp(
      "\0\0\0\0"
      "\x55\x55\x55\0"
      "\xaa\xaa\xaa\0"
      "\xff\xff\xff\0",
      16);
  EXPECT_EQ(b.table.substr(0, 16), ramp);
  // Four grey levels use 16 of the 64 table bytes; the 12 unused entries must be zero.
  EXPECT_EQ(b.table.substr(16), std::string(48, '\0'));
  // Nibbles in pixel order, first pixel high: the top row is stored last.
  const std::string top = b.pixels.substr(2 * b.stride, 3);
  EXPECT_EQ(static_cast<unsigned char>(top[0]), png_sample(o, 0, 0, 0) << 4 | png_sample(o, 1, 0, 0));
  // The fifth pixel has no partner, so the low nibble of its byte stays zero.
  EXPECT_EQ(static_cast<unsigned char>(top[2]), png_sample(o, 4, 0, 0) << 4);
}

TEST(PngToBmp, TwentyEntryPaletteFillsTheRestOfTheTableWithZeros) {
  const fs::path dir = scratch_dir();
  write_file(dir / "in.png", make_png({.width = 4, .height = 4, .colour_type = 3, .depth = 8, .palette_size = 20}));
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);
  const bmp_file b = parse_bmp(read_file(dir / "out.bmp"));
  ASSERT_EQ(b.table.size(), 1024u);
  const auto e = test_support::png_palette_entry(19);
  // Entry 19 is the last one used and sits at 19 * 4 = 76, with blue first and a zero fourth byte.
  // The next 236 entries fill the table up to 1024 bytes.
  EXPECT_EQ(b.table.substr(76, 4),
            std::string({static_cast<char>(e[2]), static_cast<char>(e[1]), static_cast<char>(e[0]), 0}));
  EXPECT_EQ(b.table.substr(80), std::string(236 * 4, '\0'));
}

// Damaged and foreign inputs return 0, write nothing, and do not abort.
TEST(PngToBmp, DamagedInputsReturnZeroAndWriteNothing) {
  const fs::path dir = scratch_dir();
  const std::string good = make_png({.width = 40, .height = 30, .colour_type = 2, .depth = 8});
  // The cuts follow the PNG layout: 8 bytes of signature, then the IHDR length and type, so 20
  // bytes end right after the width. The closing IEND chunk is 12 bytes, since it carries no data.
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", ""},
      {"text", "this is not a png file at all"},
      {"signature only", good.substr(0, 8)},
      {"cut in IHDR", good.substr(0, 20)},
      {"cut in IDAT", good.substr(0, good.size() / 2)},
      {"no IEND", good.substr(0, good.size() - 12)},
  };
  std::string bad_crc = good;
  bad_crc[good.size() / 2] ^= 0x5A;  // inside IDAT: the chunk's CRC no longer holds
  inputs.emplace_back("bad CRC", bad_crc);
  std::string huge = good;
  // Byte 16 is the top byte of the big-endian width, and 40 is 0x28 in the lowest one.
  huge[16] = 0x7F;  // width 0x7F000028: past any limit
  inputs.emplace_back("huge width", huge);
  for (const auto& [name, bytes] : inputs) {
    write_file(dir / "in.png", bytes);
    EXPECT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 0) << name;
    // The whole folder is listed, so a leftover temporary file fails as well as a partial output.
    // The folder is shared, so anything left by one input would also fail the next.
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.png"}) << name;
  }
  EXPECT_EQ(qm::convert_png_to_bmp(dir / "missing.png", dir / "out.bmp"), 0);
}

// A picture refused for its size says which limit it passes, and one whose pixels
// cannot be had says that memory ran short; nothing is written either way. A picture
// that does not read has no words of its own.
TEST(PngToBmp, RefusalsSayWhy) {
  using qm::png_to_bmp_failure;
  const fs::path dir = scratch_dir();
  struct refusal {
    const char* name;
    std::string png;
    png_to_bmp_failure why;
    std::string_view text;
  };
  const std::string too_large = "画像が大きすぎるため BMP ファイルにできません";
  // The first case is also past 1 GB, so the BMP limit has to win over the general one: 1,432 rows
  // of 3,000,000 bytes are 4,296,000,000, just above 2^32 = 4,294,967,296. The second needs 20,000
  // * 20,000 * 3 = 1.2 billion bytes.
  const refusal cases[] = {
      // 3,000,000 bytes a row: past 4 GB at 1,432 rows.
      {"BMP past 4 GB", test_support::png_head({.width = 1'000'000, .height = 1'432}),
       png_to_bmp_failure::too_large_for_bmp, "4GB を越えるため BMP ファイルにできません"},
      {"pixels past 1 GB", test_support::png_head({.width = 20'000, .height = 20'000}), png_to_bmp_failure::too_large,
       too_large},
      // 450 MB of rows, and a byte a pixel while 2-bit pixels are widened: 1.35 GB.
      {"2-bit pixels widened past 1 GB",
       test_support::png_head({.width = 30'000, .height = 30'000, .colour_type = 0, .depth = 2}),
       png_to_bmp_failure::too_large, too_large},
      {"side past a million", test_support::png_head({.width = 1'000'001, .height = 1, .colour_type = 0, .depth = 1}),
       png_to_bmp_failure::too_large, too_large},
      {"pixels not to be had", make_png({.width = 333, .height = 211}), png_to_bmp_failure::no_memory,
       "メモリが足りません"},
      {"not a PNG", "this is not a png file at all", png_to_bmp_failure::not_read, ""},
  };
  // The 333 x 211 picture's rows, 1,000 bytes each, cannot be had.
  const qm::scoped_allocation_hook refuse([](std::size_t bytes) { return bytes != 211'000; });
  // The hook turns down one exact size: 333 * 3 = 999 bytes padded to 1,000, times 211 rows. If
  // the converter asked for its rows in another size, the memory case would no longer be refused.
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "in.png", c.png);
    // Starts as none, which no case expects, so a match proves that the converter set it.
    png_to_bmp_failure why = png_to_bmp_failure::none;
    EXPECT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp", &why), 0);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(qm::png_to_bmp_failure_text(why), c.text);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{"in.png"});
  }
}

// The longest side taken: a row of a million pixels converts.
TEST(PngToBmp, AMillionPixelsWideConverts) {
  const fs::path dir = scratch_dir();
  const png_options o{.width = 1'000'000, .height = 2, .colour_type = 0, .depth = 1};
  write_file(dir / "in.png", make_png(o));
  // Starts as a failure, so the check below shows that success resets it.
  qm::png_to_bmp_failure why = qm::png_to_bmp_failure::not_read;
  ASSERT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp", &why), 1);
  EXPECT_EQ(why, qm::png_to_bmp_failure::none);
  const bmp_file b = parse_bmp(read_file(dir / "out.bmp"));
  EXPECT_EQ(b.width, 1'000'000u);
  EXPECT_EQ(b.bpp, 1);
  // Checks the ends and the middle only. The last pixel is the lowest bit of byte 124,999, the
  // final byte of a row that needs no padding.
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x : {0u, 1u, 499'999u, 999'999u}) EXPECT_EQ(bmp_pixel(b, x, y), expected_pixel(o, x, y));
}

TEST(PngToBmp, ReplacesAnExistingOutputButNeverItsInput) {
  const fs::path dir = scratch_dir();
  const std::string png = make_png({.width = 4, .height = 4, .colour_type = 0, .depth = 8});
  write_file(dir / "in.png", png);
  write_file(dir / "out.bmp", "old");
  EXPECT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "out.bmp"), 1);
  EXPECT_EQ(parse_bmp(read_file(dir / "out.bmp")).bpp, 8);
  // With one path for both, success would destroy the source, so the call must return 0 and leave
  // the bytes alone.
  EXPECT_EQ(qm::convert_png_to_bmp(dir / "in.png", dir / "in.png"), 0);
  EXPECT_EQ(read_file(dir / "in.png"), png);
}

}  // namespace
