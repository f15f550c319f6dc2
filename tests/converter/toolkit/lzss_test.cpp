/*
 * Decodes hand-written and encoder-made LZSS streams and compares bytes and statuses. Short
 * streams are built token by token with lzss_token_writer and go through decode_lzss, which works
 * on whole blocks; the last test drives the callback core lzss_decode with different window
 * layouts. The caller states the output length, and decoding ends there or when the source runs
 * out.
 */
#include "converter/toolkit/lzss.h"

#include "tests/converter/toolkit/toolkit_fixture.h"
#include "tests/support/converter/lzss_encoder.h"

#include <gtest/gtest.h>

namespace {
using bytes = std::vector<std::uint8_t>;
using test_support::lzss_token_writer;

// The last argument, true, lets the decoder size the output itself; false makes it use the
// caller's block as it is.
bytes decode(const bytes& src, std::size_t n, int expected_status = qm::lzss_ok) {
  bytes out;
  EXPECT_EQ(qm::decode_lzss(src, out, n, true), expected_status);
  return out;
}

TEST(lzss, hand_made_streams) {
  struct row {
    const char* name;
    std::function<void(lzss_token_writer&)> write;
    std::size_t length;
    bytes expected;
  };
  // Output byte k goes to window slot (4078 + k) mod 4096, and slots not yet written read as zero.
  // The positions given to reference() are such slots, not distances.
  const row rows[] = {
      {"literals across two flag bytes",
       [](auto& w) {
         // One flag byte covers eight tokens, so ten literals need a second one.
         for (int i = 0; i < 10; ++i) w.literal(static_cast<std::uint8_t>('a' + i));
       },
       10,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}},
      {"a reference at the very start reads zeros", [](auto& w) { w.reference(0xFEE, 3); }, 3, {0, 0, 0}},
      {"a reference overlapping the write position repeats a byte",
       [](auto& w) {
         w.literal('x');
         w.reference(4078, 5);  // distance 1
       },
       6,
       {'x', 'x', 'x', 'x', 'x', 'x'}},
      {"a reference across the window's wrap",
       [](auto& w) {
         for (int i = 0; i < 20; ++i) w.literal(static_cast<std::uint8_t>(i + 1));
         // The 20 literals fill slots 4078 to 4095 and then 0 and 1. Slot 4090 is output index 12,
         // so the copy starts at value 13.
         w.reference(4090, 8);  // 4090..4095 then 0, 1
       },
       28,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"stopped mid-reference at the output size",
       [](auto& w) {
         w.literal('q');
         // The pair offers 18 bytes, but only 3 still fit into the stated 4.
         w.reference(4078, 18);
       },
       4,
       {'q', 'q', 'q', 'q'}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    lzss_token_writer w;
    r.write(w);
    EXPECT_EQ(decode(w.bytes(), r.length), r.expected);
  }
}

TEST(lzss, length_zero_reads_and_allocates_nothing) {
  bytes out = {1, 2};
  EXPECT_EQ(qm::decode_lzss({}, out, 0, true), qm::lzss_nothing);
  EXPECT_EQ(out, (bytes{1, 2}));
}

TEST(lzss, truncated_source_reports_failure) {
  const bytes data = toolkit_test::pattern_bytes(2000);
  const bytes stream = test_support::lzss_encode(data);
  // Every cut of the stream stops cleanly; the output is never over-read or over-written.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE(cut);
    bytes out;
    const bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    const int r = qm::decode_lzss(part, out, data.size(), true);
    // The length bound is tested before decoding, so a very short cut may get this status instead
    // of lzss_truncated.
    if (r == qm::lzss_too_large) continue;  // the short source could never make it
    EXPECT_EQ(r, qm::lzss_truncated);
  }
  // A cut in the middle of a reference pair.
  lzss_token_writer w;
  w.literal('a');
  w.reference(4078, 10);
  bytes cut = w.bytes();
  // This leaves one byte of the two-byte pair.
  cut.pop_back();
  bytes out;
  EXPECT_EQ(qm::decode_lzss(cut, out, 11, true), qm::lzss_truncated);
}

TEST(lzss, a_length_beyond_what_the_source_can_make_is_refused_without_allocating) {
  const bytes small(64, 0);
  bytes out;
  EXPECT_EQ(qm::decode_lzss(small, out, 0xFFFFFFFFu, true), qm::lzss_too_large);
  EXPECT_TRUE(out.empty());
  // Zero capacity shows the refusal came before any reservation.
  EXPECT_EQ(out.capacity(), 0u);
  // The bound is the best case: 17 source bytes make at most 144.
  lzss_token_writer w;
  // Eight pairs share one flag byte: 1 + 8 * 2 = 17 source bytes, and 8 * 18 = 144 output bytes.
  for (int i = 0; i < 8; ++i) w.reference(0, 18);
  ASSERT_EQ(w.bytes().size(), 17u);
  EXPECT_EQ(decode(w.bytes(), 144), bytes(144, 0));
  EXPECT_LE(144u, qm::lzss_max_output(17));
}

TEST(lzss, caller_block_must_hold_the_length) {
  lzss_token_writer w;
  w.literal(7);
  bytes block(1, 0);
  EXPECT_EQ(qm::decode_lzss(w.bytes(), block, 1, false), qm::lzss_ok);
  EXPECT_EQ(block[0], 7);
  bytes tiny;
  EXPECT_EQ(qm::decode_lzss(w.bytes(), tiny, 1, false), qm::lzss_no_room);
}

// The encoder and the decoder core agree for each layout.
TEST(lzss, encoder_round_trips_for_each_layout) {
  bytes data = toolkit_test::pattern_bytes(5000);
  for (std::size_t i = 1000; i < 3000; ++i) data[i] = data[i % 97];  // something to match
  std::fill(data.begin() + 3000, data.begin() + 3300, 0xFF);
  struct row {
    const char* name;
    qm::lzss_params params;
  };
  const row rows[] = {{"classic", qm::lzss_classic}, {"rebased", qm::lzss_rebased}, {"blank-filled", {0x20, 4078, 0}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto stream = test_support::lzss_encode(data, {r.params.fill, r.params.start, r.params.position_bias});
    // Literals alone would take 5000 + 625 flag bytes, so a smaller stream proves that references
    // were used.
    EXPECT_LT(stream.size(), data.size());
    bytes out;
    const std::uint8_t* in = stream.data();
    const std::uint8_t* end = in + stream.size();
    // The core stops at the requested size without asking for another byte, which is why
    // source_exhausted must stay false although the stream is used up.
    const auto res = qm::lzss_decode(
        r.params, data.size(),
        [&](std::uint8_t& b) {
          if (in == end) return false;
          b = *in++;
          return true;
        },
        [&](std::uint8_t b) { out.push_back(b); });
    EXPECT_FALSE(res.source_exhausted);
    EXPECT_EQ(res.produced, data.size());
    EXPECT_EQ(out, data);
  }
}

}  // namespace
