// Cut and scrambled copies of a well-formed sample, for the hostile tests of
// the archive readers: every cut short of the sample's end (each byte near the
// start, at a stride after), and single bytes overwritten with 0xFF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace test_support {

struct hostile_steps {
  std::size_t fine_cuts = 64;   // every cut below this length
  std::size_t cut_stride = 37;  // then one every this many bytes
  std::size_t scramble_from = 0;
  std::size_t scramble_to = std::numeric_limits<std::size_t>::max();  // clipped to the sample
  std::size_t fine_scrambles = 0;                                     // every byte below this offset
  std::size_t scramble_stride = 3;                                    // then one every this many bytes
};

inline std::vector<std::vector<std::uint8_t>> hostile_variants(const std::vector<std::uint8_t>& sample,
                                                               const hostile_steps& s) {
  std::vector<std::vector<std::uint8_t>> v;
  for (std::size_t cut = 0; cut < sample.size(); cut += cut < s.fine_cuts ? 1 : s.cut_stride)
    v.emplace_back(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(cut));
  const std::size_t end = std::min(sample.size(), s.scramble_to);
  for (std::size_t at = s.scramble_from; at < end; at += at < s.fine_scrambles ? 1 : s.scramble_stride) {
    v.push_back(sample);
    v.back()[at] = 0xFF;
  }
  return v;
}

}  // namespace test_support
