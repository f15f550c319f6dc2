/*
 * Compares the BMP header builder's output with fixed hex strings, one row for each picture a
 * writer produces. A row's fields go through make_bmp_header and hex, and the result must equal
 * the row's string in full. The row's title serves twice, as the failure message and, with its
 * punctuation replaced, as the test's name.
 */
#include "common/bmp_header.h"

#include "tests/common/hex_bytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using common_tests::hex;

// A row names just the fields that matter to it; those left out, such as table_bytes at 24 bits,
// keep the defaults of bmp_header_fields.
struct header_case {
  const char* writer;
  // The pixel size includes row padding to four bytes: 9 pixels at 1 bit need 2 bytes, padded to
  // 4, so two rows give 8. With states_pixel_bytes false the header's image size is 0, yet the
  // file size still counts the pixels.
  common::bmp_header_fields fields;
  // Numbers are little-endian. For 5 x 3 at 8 bits the pixels start at 54 + 1024 = 1078, written
  // 36040000, and the file size is 1078 + 24 = 1102, written 4e040000.
  const char* bytes;  // the 54 bytes in hex
};

// Needs no members of its own; it ties the row type to the suite name that TEST_P and the
// instantiation must share.
class BmpHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(BmpHeader, GoldenBytes) {
  const auto& c = GetParam();
  // The whole header is compared at once, so a field that is shifted or has the wrong width shows
  // up too. The title is printed because the hex alone does not tell which row failed.
  EXPECT_EQ(hex(common::make_bmp_header(c.fields)), c.bytes) << c.writer;
}

// Each writer's depths with the resolution, image size and colour count it
// has always written: these bytes are what its files hold.
INSTANTIATE_TEST_SUITE_P(
    Writers, BmpHeader,
    ::testing::Values(
        // PNG to BMP: 2200 pixels a metre; grey and palette pictures carry a table of 2^depth entries.
        header_case{"PNG to BMP, 3 x 2 at 24 bits",
                    {.width = 3, .height = 2, .bits_per_pixel = 24, .pixel_bytes = 24, .pixels_per_metre = 2200},
                    "424d4e00000000000000360000002800000003000000020000000100180000000000180000009808000098080000"
                    "0000000000000000"},
        header_case{"PNG to BMP, 5 x 3 at 8 bits",
                    {.width = 5,
                     .height = 3,
                     .bits_per_pixel = 8,
                     .table_bytes = 1024,
                     .pixel_bytes = 24,
                     .pixels_per_metre = 2200},
                    "424d4e04000000000000360400002800000005000000030000000100080000000000180000009808000098080000"
                    "0000000000000000"},
        header_case{"PNG to BMP, 7 x 1 at 4 bits (from 2)",
                    {.width = 7,
                     .height = 1,
                     .bits_per_pixel = 4,
                     .table_bytes = 64,
                     .pixel_bytes = 4,
                     .pixels_per_metre = 2200},
                    "424d7a00000000000000760000002800000007000000010000000100040000000000040000009808000098080000"
                    "0000000000000000"},
        header_case{"PNG to BMP, 9 x 2 at 1 bit",
                    {.width = 9,
                     .height = 2,
                     .bits_per_pixel = 1,
                     .table_bytes = 8,
                     .pixel_bytes = 8,
                     .pixels_per_metre = 2200},
                    "424d46000000000000003e0000002800000009000000020000000100010000000000080000009808000098080000"
                    "0000000000000000"},
        // PDT10: 14000 pixels a metre, the image size left 0.
        header_case{"PDT10, 1280 x 960",
                    {.width = 1280,
                     .height = 960,
                     .bits_per_pixel = 24,
                     .pixel_bytes = 1280 * 3 * 960,
                     .states_pixel_bytes = false,
                     .pixels_per_metre = 14000},
                    "424d3640380000000000360000002800000000050000c0030000010018000000000000000000b0360000b0360000"
                    "0000000000000000"},
        // Leaf images: 1280 pixels a metre at 24 bits; at 8 bits no resolution and 256 colours used.
        header_case{
            "Leaf image, 640 x 480 at 24 bits",
            {.width = 640, .height = 480, .bits_per_pixel = 24, .pixel_bytes = 640 * 3 * 480, .pixels_per_metre = 1280},
            "424d36100e0000000000360000002800000080020000e0010000010018000000000000100e000005000000050000"
            "0000000000000000"},
        header_case{"Leaf image, 10 x 4 at 8 bits",
                    {.width = 10,
                     .height = 4,
                     .bits_per_pixel = 8,
                     .table_bytes = 1024,
                     .pixel_bytes = 48,
                     .colours_used = 256},
                    "424d660400000000000036040000280000000a000000040000000100080000000000300000000000000000000000"
                    "0001000000000000"},
        // Leaf raw pixels: 3780 pixels a metre.
        header_case{"Leaf raw pixels, 2 x 2",
                    {.width = 2, .height = 2, .bits_per_pixel = 24, .pixel_bytes = 16, .pixels_per_metre = 3780},
                    "424d460000000000000036000000280000000200000002000000010018000000000010000000c40e0000c40e0000"
                    "0000000000000000"}),
    [](const ::testing::TestParamInfo<header_case>& info) {
      // GoogleTest takes only letters, digits and underscores here and needs unique names, so two
      // titles must differ in more than punctuation. "PDT10, 1280 x 960" becomes
      // PDT10__1280_x_960.
      std::string name;
      // The cast is needed because isalnum is undefined for a negative char.
      for (const char* c = info.param.writer; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace
