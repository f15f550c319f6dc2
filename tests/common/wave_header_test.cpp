#include "common/wave_header.h"

#include "tests/common/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common_tests::hex;

struct header_case {
  common::wave_format format;
  std::uint64_t data_size;
  const char* bytes;  // the 44 bytes in hex
};

class WaveHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(WaveHeader, GoldenBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(hex(common::make_wave_header(c.format, c.data_size)), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveHeader,
    ::testing::Values(
        // Stereo 44,100 Hz, 0x120000 data bytes: RIFF size 0x120024, byte rate 176,400, alignment 4.
        header_case{{2, 44100, 16},
                    0x120000,
                    "524946462400120057415645666d7420100000000100020044ac000010b10200040010006461746100001200"},
        // Mono 22,050 Hz: byte rate 44,100, alignment 2.
        header_case{{1, 22050, 16},
                    10,
                    "524946462e00000057415645666d742010000000010001002256000044ac000002001000646174610a000000"},
        // Values a source carries of its own stand as given.
        header_case{{2, 22050, 16, 12345, 3},
                    0,
                    "524946462400000057415645666d742010000000010002002256000039300000030010006461746100000000"}));

TEST(WaveHeader, SizesBeyondTheRiffRangeAreClamped) {
  const auto h = common::make_wave_header({}, common::wave_max_data_size + 100);
  EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24, 0xFFFFFFFFu);
}

}  // namespace
