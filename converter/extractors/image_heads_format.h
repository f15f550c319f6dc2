// What the disguised image files change in an ordinary BMP or PNG file,
// shared by the converters and the tests' writers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::image_heads_format {

// XChange: the 54-byte BMP file and information headers stored bit-inverted.
inline constexpr std::size_t bbm_head_size = 54;
// The compressed form, once expanded, has its first 100 bytes inverted, not only the
// head: with 54 the first pixels of the bottom row stay inverted. A shorter file is
// inverted whole; one shorter than the head is no picture.
inline constexpr std::size_t zbm_inverted_size = 100;
// Campus: 12 bytes in front of a complete BMP file.
inline constexpr std::size_t ggf_prefix_size = 12;
// リトルMyメイド: the "BM" signature damaged.
inline constexpr std::size_t lmb_head_size = 2;
inline constexpr std::string_view bmp_signature = "BM";
// light / Magistr Temple: the PNG signature, the IHDR length and its type replaced.
inline constexpr std::size_t mgf_head_size = 16;
inline constexpr std::array<std::uint8_t, 16> png_head = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                                          0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R'};

// The folder-mode words the commands pass.
inline constexpr std::string_view xchange_keyword = "BBMF";
inline constexpr std::string_view campus_keyword = "CGGF";
inline constexpr std::string_view little_my_maid_keyword = "LMBF";

}  // namespace qm::image_heads_format
