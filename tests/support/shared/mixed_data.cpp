/*
 * Generates test bytes that depend only on the arguments. The two random generators draw straight
 * from std::mt19937, whose sequence the standard fixes, and reduce the draws by hand, so a seed
 * gives the same bytes with each standard library. Adding, dropping or reordering a draw changes
 * what follows it.
 */
#include "tests/support/shared/mixed_data.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace test_support {

std::vector<std::uint8_t> mixed_bytes(std::size_t size, std::uint32_t seed) {
  static constexpr std::string_view words[] = {"the ",  "archive ", "member ", "voice ", "script ", "\x82\xa0\x82\xa2",
                                               "0123 ", "\r\n",     "image ",  "sound "};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    std::size_t left = size - out.size();
    switch (rng() % 3) {
      case 0: {  // a run
        std::size_t n = std::min<std::size_t>(left, 1 + rng() % 600);
        out.insert(out.end(), n, static_cast<std::uint8_t>(rng()));
        break;
      }
      case 1: {  // text
        for (int i = 0, n = 1 + static_cast<int>(rng() % 200); i < n && out.size() < size; ++i) {
          auto w = words[rng() % std::size(words)];
          for (char c : w) {
            // The last word is cut where the size is reached, so the result is exactly `size`
            // bytes.
            if (out.size() == size) break;
            out.push_back(static_cast<std::uint8_t>(c));
          }
        }
        break;
      }
      default: {  // noise
        std::size_t n = std::min<std::size_t>(left, 1 + rng() % 2000);
        for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> noise_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint32_t seed, std::uint32_t offset) {
  std::vector<std::uint8_t> v(size);
  // A state of 0 would stay 0, so the sum must not come to that, as it does for seed 0 with offset
  // 0. From 1, the first step gives 0x42021 and the byte 0x21.
  std::uint32_t x = seed * 2654435761u + offset;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

}  // namespace test_support
