// LZSS of the 4 KB-window family (lengths 3 to 18, flag bits lowest first, a
// set bit a literal). One core serves every caller; they differ only in the
// window's fill byte, its first write position and a bias added to stored
// reference positions.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qm {

struct lzss_params {
  std::uint8_t fill = 0;            // the window's bytes before decoding
  std::uint16_t start = 4078;       // first write position (4096 - 18)
  std::uint16_t position_bias = 0;  // added to each stored reference position
};
// The classic layout, and the one with its write position re-based to 0.
inline constexpr lzss_params lzss_classic{0, 4078, 0};
inline constexpr lzss_params lzss_rebased{0, 0, 18};

struct lzss_result {
  std::uint64_t produced = 0;     // output bytes written
  bool source_exhausted = false;  // stopped because the source ran out before the cap
};

// Decodes until `output_cap` bytes are written (also in the middle of a reference) or the
// source runs out. `next(byte&)` yields the next source byte and returns false at its end;
// `put(byte)` takes each output byte.
template <class Source, class Sink>
lzss_result lzss_decode(const lzss_params& params, std::uint64_t output_cap, Source&& next, Sink&& put) {
  std::array<std::uint8_t, 4096> window;
  window.fill(params.fill);
  unsigned r = params.start & 0xFFF;
  unsigned flags = 0;
  lzss_result res;
  while (res.produced < output_cap) {
    flags >>= 1;
    if (!(flags & 0x100)) {
      std::uint8_t c;
      if (!next(c)) {
        res.source_exhausted = true;
        break;
      }
      flags = c | 0xFF00u;
    }
    if (flags & 1) {
      std::uint8_t c;
      if (!next(c)) {
        res.source_exhausted = true;
        break;
      }
      put(c);
      window[r] = c;
      r = (r + 1) & 0xFFF;
      ++res.produced;
    } else {
      std::uint8_t i, j;
      if (!next(i) || !next(j)) {
        res.source_exhausted = true;
        break;
      }
      const unsigned p = (i | ((j & 0xF0u) << 4)) + params.position_bias;
      const std::uint64_t n = std::min<std::uint64_t>((j & 0x0Fu) + 3u, output_cap - res.produced);
      for (unsigned k = 0; k < n; ++k) {
        const std::uint8_t c = window[(p + k) & 0xFFF];
        put(c);
        window[r] = c;
        r = (r + 1) & 0xFFF;
      }
      res.produced += n;
    }
  }
  return res;
}

// The same over a source of known length into `output`, stopping when it is full.
inline lzss_result lzss_decode(const lzss_params& params, std::span<const std::uint8_t> source,
                               std::span<std::uint8_t> output) {
  const std::uint8_t* in = source.data();
  const std::uint8_t* const in_end = in + source.size();
  std::uint8_t* out = output.data();
  return lzss_decode(
      params, output.size(),
      [&](std::uint8_t& b) {
        if (in == in_end) return false;
        b = *in++;
        return true;
      },
      [&](std::uint8_t b) { *out++ = b; });
}

// The most output bytes a source of `source_length` bytes can make (every item a reference
// of 18 bytes: 144 bytes from each 17), with room for a partial last group.
constexpr std::uint64_t lzss_max_output(std::uint64_t source_length) { return (source_length + 16) / 17 * 144 + 18; }

enum lzss_status : int {
  lzss_nothing = 0,     // output length 0: nothing read, nothing allocated
  lzss_ok = 1,          // exactly `length` bytes written
  lzss_truncated = -1,  // the source ran out first
  lzss_too_large = -2,  // the length is more than the source can make
  lzss_no_room = -3,    // the caller's block is shorter than the length
};

// Decodes `length` bytes of the classic layout from `source`. With `allocate` the output is
// made to hold exactly `length` bytes; else the caller's block must hold them already.
int decode_lzss(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output, std::size_t length,
                bool allocate);

}  // namespace qm
