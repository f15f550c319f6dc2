/*
 * Encodes bytes as LZSS tokens by searching hash chains over a history made of the decoder's
 * initial window followed by the data. Each step takes the longest match found, or a literal when
 * that is under 3 bytes, and hands it to the token writer, which keeps the flag bytes in step.
 * Data positions join the chains only once encoded, so a search never finds its own position.
 */
#include "tests/support/converter/lzss_encoder.h"

#include <stdexcept>

namespace test_support {

// Must run before the item's own bytes are pushed, because the flag byte has to precede them. The
// count starts at 8, so the first call opens a flag byte.
void lzss_token_writer::item(bool is_literal) {
  if (items_in_group_ == 8) {
    flag_at_ = out_.size();
    out_.push_back(0);
    items_in_group_ = 0;
  }
  if (is_literal) out_[flag_at_] = static_cast<std::uint8_t>(out_[flag_at_] | (1u << items_in_group_));
  ++items_in_group_;
}

void lzss_token_writer::literal(std::uint8_t b) {
  item(true);
  out_.push_back(b);
}

void lzss_token_writer::reference(std::uint16_t position, unsigned length) {
  if (length < 3 || length > 18 || position > 0xFFF) throw std::invalid_argument("lzss reference out of range");
  item(false);
  out_.push_back(static_cast<std::uint8_t>(position & 0xFF));
  // Position 0x123 with length 5 is stored as 0x23, 0x12.
  out_.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - 3)));
}

std::vector<std::uint8_t> lzss_encode(std::span<const std::uint8_t> data, const lzss_encode_options& o) {
  constexpr std::size_t window = 4096, max_len = 18, min_len = 3, max_dist = window - 1;
  // History: the window's initial bytes, then the data; index h of it sits at ring
  // position (start + h - window) mod window.
  std::vector<std::uint8_t> hist(window, o.fill);
  hist.insert(hist.end(), data.begin(), data.end());
  constexpr std::size_t hash_size = 1 << 15;
  std::vector<std::int64_t> head(hash_size, -1), prev(hist.size(), -1);
  auto hash = [&](std::size_t h) { return ((hist[h] << 10) ^ (hist[h + 1] << 5) ^ hist[h + 2]) & (hash_size - 1); };
  auto insert = [&](std::size_t h) {
    if (h + 2 >= hist.size()) return;
    const auto k = hash(h);
    prev[h] = head[k];
    head[k] = static_cast<std::int64_t>(h);
  };
  // The initial window is part of the dictionary too.
  for (std::size_t h = window - max_len; h < window; ++h) insert(h);

  lzss_token_writer w;
  std::size_t t = window;
  while (t < hist.size()) {
    std::size_t best_len = 0, best_pos = 0;
    if (t + 2 < hist.size()) {
      int chain = o.max_chain;
      for (std::int64_t c = head[hash(t)]; c >= 0 && chain-- > 0; c = prev[static_cast<std::size_t>(c)]) {
        const auto s = static_cast<std::size_t>(c);
        // Chains run from newest to oldest, so the remaining candidates are farther still.
        if (t - s > max_dist) break;
        std::size_t len = 0;
        // Overlapping matches are fine: the decoder copies byte by byte.
        while (len < max_len && t + len < hist.size() && hist[s + len] == hist[t + len]) ++len;
        if (len > best_len) {
          best_len = len;
          best_pos = s;
          if (len == max_len) break;
        }
      }
    }
    if (best_len >= min_len) {
      // With start 0 and best_pos 4078 the subtraction wraps below zero, but 4096 divides the
      // range of size_t, so the remainder is still 4078.
      const std::size_t ring = (o.start + best_pos - window) % window;
      w.reference(static_cast<std::uint16_t>((ring - o.position_bias + window) % window),
                  static_cast<unsigned>(best_len));
      for (std::size_t k = 0; k < best_len; ++k) insert(t + k);
      t += best_len;
    } else {
      w.literal(hist[t]);
      insert(t);
      ++t;
    }
  }
  return w.bytes();
}

}  // namespace test_support
