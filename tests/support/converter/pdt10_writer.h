// PDT10 images for the tests: a token writer that lays out literal pixels and
// references exactly as a test asks, a greedy encoder from pixels, and the
// 32-byte header in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_support {

// One pixel as its 3 bytes lie in the file (and in the BMP).
struct pdt_pixel {
  std::uint8_t b0 = 0, b1 = 0, b2 = 0;
  bool operator==(const pdt_pixel&) const = default;
};

class pdt10_token_writer {
 public:
  void literal(pdt_pixel p);
  // `length` (1 to 16) pixels copied from `distance` (1 to 4096) pixels back.
  void reference(unsigned distance, unsigned length);
  // Only a flag byte, for streams cut right after one.
  void flag_byte_only(std::uint8_t flags);
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  void item(bool is_literal);
  std::vector<std::uint8_t> out_;
  std::size_t flag_at_ = 0;
  int items_in_group_ = 8;
};

// The greedy encoder: the longest match within the window at each pixel.
std::vector<std::uint8_t> pdt10_encode(std::span<const pdt_pixel> pixels);

// Header (magic, width, height) and then `colour_data`.
std::vector<std::uint8_t> pdt10_file(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> colour_data);

// A picture with runs, repeats from the row above and noise, reproducible from the seed.
std::vector<pdt_pixel> pdt10_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

// The 24-bit BMP that `pixels` (rows from the top) becomes: 54-byte header
// (offset 54, image size 0, 14000 pixels per metre), rows bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> expected_pdt10_bmp(std::uint32_t width, std::uint32_t height,
                                             std::span<const pdt_pixel> pixels);

// Hand-laid streams, each with the pixels it must decode to.
struct pdt10_token_case {
  const char* name;  // also a file name
  std::uint32_t width, height;
  std::vector<std::uint8_t> data;
  std::vector<pdt_pixel> expected;  // rows from the top
};
const std::vector<pdt10_token_case>& pdt10_token_cases();

}  // namespace test_support
