/*
 * Produces pdt10 colour streams, the file around them, sample pictures and the bitmap expected
 * after decoding. The encoder finds the longest earlier match through a run check and hash chains,
 * and hands tokens to the writer, which packs the flags of 8 items into a byte ahead of their
 * data. A table of hand-laid streams pairs tokens with the pixels they must give, including
 * references the encoder does not emit, such as ones reaching before the first pixel.
 */
#include "tests/support/converter/pdt10_writer.h"

#include "converter/extractors/pdt10_images_format.h"
#include "tests/support/shared/byte_writer.h"

#include <stdexcept>

namespace test_support {

namespace pdt10 = qm::pdt10_images_format;

// Must run before the item's own bytes are pushed, as the flag byte precedes them. Flags move from
// first_flag towards lower bits, and a reference leaves its bit at 0.
void pdt10_token_writer::item(bool is_literal) {
  if (items_in_group_ == 8) {
    flag_at_ = out_.size();
    out_.push_back(0);
    items_in_group_ = 0;
  }
  if (is_literal) out_[flag_at_] = static_cast<std::uint8_t>(out_[flag_at_] | (pdt10::first_flag >> items_in_group_));
  ++items_in_group_;
}

void pdt10_token_writer::literal(pdt_pixel p) {
  item(true);
  out_.insert(out_.end(), {p.b0, p.b1, p.b2});
}

void pdt10_token_writer::reference(unsigned distance, unsigned length) {
  if (distance < 1 || distance > pdt10::max_distance || length < 1 || length > pdt10::max_length)
    throw std::invalid_argument("pdt10 reference out of range");
  item(false);
  // Both fields are stored less 1: distance 4096 with length 1 is 0xFFF0, written F0 FF, and
  // distance 1 with length 16 is 0x000F, written 0F 00.
  const unsigned word = (distance - 1) << 4 | (length - 1);
  out_.push_back(static_cast<std::uint8_t>(word));
  out_.push_back(static_cast<std::uint8_t>(word >> 8));
}

// Writes flags without the items they announce. Marking the group full makes the next item open
// its own flag byte instead of changing this one.
void pdt10_token_writer::flag_byte_only(std::uint8_t flags) {
  out_.push_back(flags);
  flag_at_ = out_.size() - 1;
  items_in_group_ = 8;
}

std::vector<std::uint8_t> pdt10_encode(std::span<const pdt_pixel> px) {
  // Pixels as 24-bit keys; a hash of two pixels finds the candidates.
  auto key = [&](std::size_t i) {
    return std::uint32_t{px[i].b0} | std::uint32_t{px[i].b1} << 8 | std::uint32_t{px[i].b2} << 16;
  };
  constexpr std::size_t hash_size = 1 << 16;
  std::vector<std::int64_t> head(hash_size, -1), prev(px.size(), -1);
  // Collisions do no harm, since candidates are compared pixel by pixel. It reads pixel i + 1, so
  // it must not be called for the last pixel.
  auto hash = [&](std::size_t i) { return ((key(i) * 2654435761u) ^ (key(i + 1) * 40503u)) & (hash_size - 1); };
  auto insert = [&](std::size_t i) {
    if (i + 1 >= px.size()) return;
    const auto h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  pdt10_token_writer w;
  std::size_t t = 0;
  while (t < px.size()) {
    std::size_t best_len = 0, best_dist = 0;
    // Distance 1 first: a run of one colour is the commonest match.
    if (t > 0) {
      std::size_t len = 0;
      while (len < pdt10::max_length && t + len < px.size() && px[t + len] == px[t - 1]) ++len;
      best_len = len;
      best_dist = 1;
    }
    // A run of full length cannot be beaten, so the search is skipped. Candidates must be strictly
    // longer to win, so distance 1 keeps ties.
    if (t + 1 < px.size() && best_len < pdt10::max_length) {
      int chain = 32;
      for (std::int64_t c = head[hash(t)]; c >= 0 && chain-- > 0; c = prev[static_cast<std::size_t>(c)]) {
        const auto s = static_cast<std::size_t>(c);
        if (t - s > pdt10::max_distance) break;
        std::size_t len = 0;
        while (len < pdt10::max_length && t + len < px.size() && px[s + len] == px[t + len]) ++len;
        if (len > best_len) {
          best_len = len;
          best_dist = t - s;
          if (len == pdt10::max_length) break;
        }
      }
    }
    // A reference costs 2 bytes, a literal 3: one pixel is worth referring to.
    if (best_len >= 1) {
      w.reference(static_cast<unsigned>(best_dist), static_cast<unsigned>(best_len));
      // Pixels inside the match are inserted too, so later matches can start in the middle of it.
      for (std::size_t k = 0; k < best_len; ++k) insert(t + k);
      t += best_len;
    } else {
      w.literal(px[t]);
      insert(t);
      ++t;
    }
  }
  return w.bytes();
}

std::vector<std::uint8_t> pdt10_file(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> colour_data) {
  byte_writer w;
  w.bytes(pdt10::magic).le32(0).le32(width).le32(height).le32(0).le32(0).le32(0);
  // Catches the fields above drifting from the format's header size, which would shift the colour
  // data.
  if (w.size() != pdt10::header_size) throw std::logic_error("pdt10 header size");
  w.bytes(colour_data);
  return w.take();
}

std::vector<pdt_pixel> pdt10_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::vector<pdt_pixel> px(static_cast<std::size_t>(width) * height);
  // An xorshift generator never leaves state 0; the added 1 makes seed 0 start at 1.
  std::uint32_t x = seed * 2654435761u + 1;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (std::size_t i = 0; i < px.size(); ++i) {
    // The lowest two bits choose the case and the upper three bytes give a new colour. A 0 in the
    // first row or a 1 in the first column has no pixel to copy and also gets a new colour.
    const std::uint32_t r = next();
    const std::size_t col = i % width;
    if (i >= width && r % 4 == 0)
      px[i] = px[i - width];  // like the row above
    else if (col > 0 && r % 4 == 1)
      px[i] = px[i - 1];  // a run
    else
      px[i] = {static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r >> 16),
               static_cast<std::uint8_t>(r >> 24)};
  }
  return px;
}

std::vector<std::uint8_t> expected_pdt10_bmp(std::uint32_t width, std::uint32_t height,
                                             std::span<const pdt_pixel> pixels) {
  // Rows are padded to a multiple of 4 bytes: width 3 has 9 bytes of pixels in a row of 12.
  const std::uint32_t row = (24 * width + 31) / 32 * 4;
  byte_writer w;
  w.text("BM").le32(54 + row * height).le32(0).le32(54);
  w.le32(40).le32(width).le32(height).le16(1).le16(24).le32(0).le32(0).le32(14000).le32(14000).le32(0).le32(0);
  // A BMP with a positive height stores its bottom row first.
  for (std::uint32_t y = height; y-- > 0;) {
    for (std::uint32_t c = 0; c < width; ++c) {
      const pdt_pixel& p = pixels[static_cast<std::size_t>(y) * width + c];
      w.u8(p.b0).u8(p.b1).u8(p.b2);
    }
    w.fill(row - 3 * width);
  }
  return w.take();
}

namespace {

// The three bytes differ from one another for every v, so swapped channels show up: px(1) is 01 5B
// 81.
pdt_pixel px(std::uint8_t v) { return {v, static_cast<std::uint8_t>(v ^ 0x5A), static_cast<std::uint8_t>(v + 0x80)}; }

template <class Lay>
std::vector<std::uint8_t> tokens(Lay&& lay) {
  pdt10_token_writer w;
  lay(w);
  return w.bytes();
}

}  // namespace

const std::vector<pdt10_token_case>& pdt10_token_cases() {
  static const std::vector<pdt10_token_case> cases = [] {
    const pdt_pixel black{};
    std::vector<pdt_pixel> distinct(4097);
    for (std::size_t i = 0; i < distinct.size(); ++i)
      distinct[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x77};
    std::vector<pdt_pixel> far = distinct;
    far[4096] = far[0];
    return std::vector<pdt10_token_case>{
        {"literals",
         2,
         2,
         tokens([](auto& w) {
           for (std::uint8_t v : {1, 2, 3, 4}) w.literal(px(v));
         }),
         {px(1), px(2), px(3), px(4)}},
        {"distance1x16", 17, 1, tokens([](auto& w) {
           w.literal(px(9));
           w.reference(1, 16);
         }),
         std::vector<pdt_pixel>(17, px(9))},
        {"across_row_end",
         3,
         2,
         tokens([](auto& w) {
           w.literal(px(1));
           w.literal(px(2));
           // Fills pixels 2 to 5 from pixels 0 to 3, reading its own output and crossing from the
           // first row into the second.
           w.reference(2, 4);
         }),
         {px(1), px(2), px(1), px(2), px(1), px(2)}},
        {"black_at_start",
         4,
         1,
         tokens([](auto& w) {
           // Nothing precedes pixel 0, so both copied pixels are expected to be black.
           w.reference(1, 2);
           w.literal(px(5));
           w.literal(px(6));
         }),
         {black, black, px(5), px(6)}},
        {"before_first_pixel",
         4,
         1,
         tokens([](auto& w) {
           w.literal(px(5));
           // From pixel 1, distance 3 reads positions -2 and -1, both expected to be black.
           w.reference(3, 2);
           w.literal(px(6));
         }),
         {px(5), black, black, px(6)}},
        {"distance4096", 4097, 1, tokens([&](auto& w) {
           for (std::size_t i = 0; i < 4096; ++i) w.literal(distinct[i]);
           w.reference(4096, 1);
         }),
         far},
        {"past_the_last",
         2,
         1,
         tokens([](auto& w) {
           w.literal(px(3));
           // Only one pixel is left to fill, so 15 of the 16 must be dropped.
           w.reference(1, 16);
         }),
         {px(3), px(3)}},
    };
  }();
  return cases;
}

}  // namespace test_support
