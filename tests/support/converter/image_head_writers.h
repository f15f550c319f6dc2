// Disguised image files for the head converters' tests, each made from an
// ordinary BMP or PNG file: BBM (the 54-byte head bit-inverted), GGF (12 bytes
// in front), リトルMyメイド (the "BM" damaged) and MGF (the PNG's first 16 bytes replaced).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

bytes bbm_from_bmp(bytes bmp);
// The expanded form of a ZBM file: its first 100 bytes (all of a shorter file) inverted.
bytes zbm_content_from_bmp(bytes bmp);
bytes ggf_from_bmp(const bytes& bmp, std::uint32_t seed = 1);
bytes lmb_from_bmp(bytes bmp);
bytes mgf_from_png(const std::string& png, std::uint32_t seed = 1);

}  // namespace test_support
