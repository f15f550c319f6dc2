// LZSS streams for fixtures: a token writer that lays out literals and
// references exactly as a test asks, and a greedy encoder for bulk data.
// 4 KB window, lengths 3 to 18, flag bits lowest first, a set bit a literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace test_support {

class lzss_token_writer {
 public:
  void literal(std::uint8_t b);
  // A reference as stored: 12-bit window position and a length of 3 to 18.
  void reference(std::uint16_t position, unsigned length);
  // The stream so far; the last flag byte's unused bits are 0.
  const std::vector<std::uint8_t>& bytes() const { return out_; }

 private:
  void item(bool is_literal);
  std::vector<std::uint8_t> out_;
  std::size_t flag_at_ = 0;
  int items_in_group_ = 8;
};

struct lzss_encode_options {
  std::uint8_t fill = 0;            // the decoder's window before decoding
  std::uint16_t start = 4078;       // its first write position
  std::uint16_t position_bias = 0;  // what the decoder adds to stored positions
  int max_chain = 64;               // match candidates tried per position
};

std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> data, const lzss_encode_options& options = {});

}  // namespace test_support
