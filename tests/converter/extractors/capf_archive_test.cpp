// CAPF voices: the WPD decoder's codes and streams, the index, and whole runs
// of command 219 (WAVE files, members kept as stored, refused names, boxes).
#include "converter/extractors/capf_archive.h"

#include "common/ordered_ahead.h"
#include "converter/app/command_table.h"
#include "converter/extractors/capf_archive_format.h"
#include "converter/toolkit/allocation.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/capf_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;
using test_support::wpd_op;
using samples = std::vector<std::int16_t>;
// Serves as the limit no sample count in the pieces test reaches, so there the voice ends by
// itself.
constexpr std::uint64_t wpd_max_samples_for_test = qm::wpd_max_samples;

// Borrows the vector's storage without copying it. A temporary may be passed only where the span
// is used up within the same expression, as the is_capf_archive checks do.
std::span<const std::uint8_t> span_of(const bytes& b) { return {b.data(), b.size()}; }

// ---- Decoder ------------------------------------------------------------------------

struct decode_case {
  const char* label;
  // Each pair is a code and its operand. Code 0 sets the level to operand times 8; 1 and 2 add or
  // subtract a nibble times 8, 3 and 4 a byte, 5 and 6 a 12-bit value; 7 repeats the level operand
  // times. So {0,100}, {1,5}, {7,3}, {4,200} gives 800, then 840 four times, then 840 - 1600 =
  // -760.
  std::vector<wpd_op> ops;
  // The data length counts bytes, two to a sample, so 13 stands for six samples and the odd byte
  // is ignored.
  test_support::wpd_options options;
  samples expected;
};

TEST(wpd_decoder, codes_and_streams) {
  const decode_case cases[] = {
      {"word, nibble, repeat, byte", {{0, 100}, {1, 5}, {7, 3}, {4, 200}}, {}, {800, 840, 840, 840, 840, -760}},
      {"12-bit up and down", {{5, 0xABC}, {6, 0xABC}, {6, 0xABC}}, {}, {0x55E0, 0, -0x55E0}},
      {"nibbles and bytes", {{1, 3}, {1, 12}, {2, 15}, {3, 255}, {4, 1}}, {}, {24, 120, 0, 2040, 2032}},
      {"repeat 0 and 255", {{0, 1}, {7, 0}, {7, 255}}, {}, samples(256, 8)},
      {"wraps in 16 bits", {{0, 8191}, {1, 1}}, {}, {-8, 0}},
      {"negative word", {{0, -4096}, {2, 1}}, {}, {-32768, 32760}},
      {"odd data length", {{0, 1}, {7, 5}}, {.data_length = 13, .ops_last = false}, samples(6, 8)},
      {"all literal, ending flush",
       {{0, 1}, {0, -1}, {0, 1000}, {0, -1000}, {0, 4095}},
       {.data_length = std::nullopt, .ops_last = true},
       {8, -8, 8000, -8000, 32760}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto member = test_support::wpd_voice(c.ops, c.options);
    // The writer's own samples are compared with the hand-worked list before the decoder runs.
    // Later tests use those samples as their reference, so a wrong writer has to show here first.
    EXPECT_EQ(member.samples, c.expected) << "the writer's own model";
    const auto voice = qm::decode_wpd_voice(span_of(member.bytes));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->samples, c.expected);
    // A complete voice neither stops before its declared length nor produces samples beyond it;
    // the two fields report those cases separately.
    EXPECT_FALSE(voice->cut);
    EXPECT_EQ(voice->overrun, 0u);
  }
}

// Long voices run mostly where no stream is near the member's end; their tails
// run where every read is checked. Both must agree with the model.
TEST(wpd_decoder, long_voices_match_the_model) {
  for (bool ops_last : {false, true}) {
    std::vector<wpd_op> ops;
    // A fixed seed makes the same 20,000 operations on every run, so a failure can be repeated. It
    // must not be zero, because this xor-and-shift generator would then stay at zero.
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const auto code = static_cast<std::uint8_t>(x % 8);
      // The operand comes from bits above those that pick the code and is held to the width the
      // code can store: signed 16 bits for 0, a nibble for 1 and 2, a byte for 3, 4 and 7, 12 bits
      // for 5 and 6. A wider operand would not fit its stream.
      const std::int32_t operand = code == 0                ? static_cast<std::int16_t>(x >> 8)
                                   : code <= 2              ? static_cast<std::int32_t>((x >> 8) % 16)
                                   : code <= 4 || code == 7 ? static_cast<std::int32_t>((x >> 8) % 256)
                                                            : static_cast<std::int32_t>((x >> 8) % 4096);
      ops.push_back({code, operand});
    }
    const auto member = test_support::wpd_voice(ops, {.data_length = std::nullopt, .ops_last = ops_last});
    const auto voice = qm::decode_wpd_voice(span_of(member.bytes));
    ASSERT_TRUE(voice);
    EXPECT_FALSE(voice->cut);
    EXPECT_EQ(voice->samples, member.samples) << "ops last: " << ops_last;
    // Cut inside its word stream, the voice keeps a prefix of its samples. (With the
    // operations last, a cut reads as more operations of code 0 instead.)
    if (ops_last) continue;
    // Losing one byte splits the last word, losing two removes it whole, and keeping three
    // quarters ends the voice much earlier.
    for (std::size_t cut : {member.bytes.size() - 1, member.bytes.size() - 2, member.bytes.size() * 3 / 4}) {
      const bytes b = slice(member.bytes, 0, cut);
      ::testing::internal::CaptureStderr();
      const auto short_voice = qm::decode_wpd_voice(span_of(b));
      ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(short_voice);
      // This must stop the test on failure: the comparison below takes its length from the short
      // voice alone and would read beyond the model if that voice were longer.
      ASSERT_LE(short_voice->samples.size(), member.samples.size());
      EXPECT_TRUE(std::equal(short_voice->samples.begin(), short_voice->samples.end(), member.samples.begin()));
    }
  }
}

// Codes take three bits each, lowest bits first. For 0, 1, 7, 4 that is 0 + (1 << 3) + (7 << 6) +
// (4 << 9) = 0x9C8, stored as 0xC8 then 0x09. The 7 therefore takes two bits from the first byte
// and one from the second.
TEST(wpd_decoder, first_op_bytes_and_third_code_across_a_byte) {
  const auto member = test_support::wpd_voice({{0, 100}, {1, 5}, {7, 3}, {4, 200}});
  const auto at = test_support::wpd_streams_of(member.bytes);
  EXPECT_EQ(member.bytes[at.op], 0xC8);
  EXPECT_EQ(member.bytes[at.op + 1], 0x09);
  qm::wpd_decoder d;
  // The read positions live in the decoder object and are set from the member's head, so this has
  // to come before the first read. Each read then moves its position on, which makes the order of
  // the calls below part of the test.
  qm::init_wpd_streams(d, span_of(member.bytes));
  EXPECT_EQ(qm::read_wpd_op(d), 0);
  EXPECT_EQ(qm::read_wpd_op(d), 1);
  EXPECT_EQ(qm::read_wpd_op(d), 7);  // bits 6, 7 and 8
  EXPECT_EQ(qm::read_wpd_op(d), 4);
}

TEST(wpd_decoder, nibble_low_then_high_and_12bit) {
  const auto member = test_support::wpd_voice({{1, 0x3}, {1, 0xC}, {5, 0xABC}});
  qm::wpd_decoder d;
  qm::init_wpd_streams(d, span_of(member.bytes));
  // The reads follow the order of the operations, since the second nibble is reached only after
  // the first is taken. The 12-bit read then starts where the two nibbles left off.
  EXPECT_EQ(qm::read_wpd_nibble(d), 0x3);
  EXPECT_EQ(qm::read_wpd_nibble(d), 0xC);
  EXPECT_EQ(qm::read_wpd_12bit(d), 0xABC);
  // Taking exactly what was stored must not count as reading beyond the end; the flag is for reads
  // that find nothing left.
  EXPECT_FALSE(d.past_end);
}

TEST(wpd_decoder, overrun_reported_and_dropped) {
  // Four data bytes allow two samples, while the codes make 1 + 5 = 6. The first two are kept,
  // each 7 * 8 = 56, and the other four are counted as overrun.
  const auto member = test_support::wpd_voice({{0, 7}, {7, 5}}, {.data_length = 4, .ops_last = false});
  ::testing::internal::CaptureStderr();
  const auto voice = qm::decode_wpd_voice(span_of(member.bytes));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "wpd: overrun = 4\n");
  ASSERT_TRUE(voice);
  // Parentheses matter here: samples(2, 56) is two samples of 56, whereas braces would make a list
  // holding 2 and 56.
  EXPECT_EQ(voice->samples, samples(2, 56));
  EXPECT_EQ(voice->overrun, 4u);
}

TEST(wpd_decoder, word_stream_cut_by_the_members_end) {
  // With the default layout the words come last in the member, so dropping its final byte leaves
  // half of the third word.
  const auto member = test_support::wpd_voice({{0, 1}, {0, 2}, {0, 3}});
  // Cut inside the last word: the two whole words are the voice.
  const bytes cut = slice(member.bytes, 0, member.bytes.size() - 1);
  const auto voice = qm::decode_wpd_voice(span_of(cut));
  ASSERT_TRUE(voice);
  EXPECT_TRUE(voice->cut);
  EXPECT_EQ(voice->samples, (samples{8, 16}));
  // The declared count comes from the head and stays at three although two samples were decoded.
  // That difference is what makes the voice cut.
  EXPECT_EQ(voice->declared, 3u);
}

TEST(wpd_decoder, not_a_voice) {
  // One valid voice is the base of the cases, so each refusal has a single cause. The accepted
  // decodes elsewhere show that an unpatched voice passes.
  const auto good = test_support::wpd_voice({{0, 1}}).bytes;
  auto patched = [&](std::size_t at, std::uint8_t v) {
    // Every call patches a fresh copy, so changes do not add up from one case to the next.
    bytes b = good;
    b[at] = v;
    return b;
  };
  const std::vector<std::pair<const char*, bytes>> cases = {
      {"empty", {}},
      {"short head", slice(good, 0, qm::capf_archive_format::wpd::header_size - 1)},
      {"magic", patched(0, 'X')},
      {"magic case", patched(1, 'd')},
      {"version", patched(qm::capf_archive_format::wpd::version_at, 2)},
      {"kind", patched(qm::capf_archive_format::wpd::kind_at, 1)},
  };
  for (const auto& [label, b] : cases) {
    SCOPED_TRACE(label);
    // Something that is not a voice gives an empty result rather than an exception, which lets the
    // archive worker keep such a member as stored.
    EXPECT_FALSE(qm::decode_wpd_voice(span_of(b)));
  }
}

// Offsets and lengths from a hostile head: no read outside the member, memory
// bounded by what the member decodes to.
TEST(wpd_decoder, hostile_heads) {
  const auto good = test_support::wpd_voice({{0, 1}, {1, 2}, {3, 4}, {7, 9}}).bytes;
  struct hostile {
    const char* label;
    // Byte offset within the member of the 32-bit little-endian field to overwrite.
    std::size_t at;
    std::uint32_t value;
  };
  const hostile cases[] = {
      {"data length 0xFFFFFFFF", qm::capf_archive_format::wpd::data_length_at, 0xFFFFFFFF},
      {"op stream far", qm::capf_archive_format::wpd::streams_base, 0xFFFFFFF0},
      {"nibble stream far", qm::capf_archive_format::wpd::streams_base + 4, 0xFFFFFFF0},
      {"byte stream far", qm::capf_archive_format::wpd::streams_base + 8, 0xFFFFFFF0},
      {"word stream far", qm::capf_archive_format::wpd::streams_base + 12, 0xFFFFFFF0},
      {"all streams at the end", qm::capf_archive_format::wpd::streams_base + 12, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::byte_writer w;
    w.bytes(good);
    w.patch_le32(c.at, c.value);
    // The last case is recognised by its value: it shares its offset with "word stream far" but
    // uses 0xFFFFFFFF. For it the other three stream offsets, at +0, +4 and +8, are overwritten as
    // well, so all four point far outside.
    if (c.at == qm::capf_archive_format::wpd::streams_base + 12 && c.value == 0xFFFFFFFF)
      for (std::size_t i = 0; i < 3; ++i) w.patch_le32(qm::capf_archive_format::wpd::streams_base + 4 * i, 0xFFFFFFFF);
    const bytes b = w.take();
    ::testing::internal::CaptureStderr();
    const auto voice = qm::decode_wpd_voice(span_of(b));
    ::testing::internal::GetCapturedStderr();
    // A bad offset or length shortens the voice but does not make it a non-voice; magic, version
    // and kind are still right.
    ASSERT_TRUE(voice);
    // The densest code is the repeat, at most 255 samples for one operand byte. The member's size
    // therefore bounds the output, whatever length the head claims.
    EXPECT_LE(voice->samples.size(), 255 * b.size());
  }
  // 100 bytes claiming 2 GB of samples: a few samples, then the streams end.
  test_support::byte_writer w;
  // The minimum keeps the slice within the voice when it is shorter than 100 bytes.
  w.bytes(slice(good, 0, std::min<std::size_t>(100, good.size())));
  w.patch_le32(qm::capf_archive_format::wpd::data_length_at, 0xFFFFFFFF);
  const auto voice = qm::decode_wpd_voice(span_of(w.data()));
  ASSERT_TRUE(voice);
  EXPECT_TRUE(voice->cut);
  // The largest length the field can hold is reported as the decoder's sample maximum, while the
  // cut flag tells that the streams ended long before it.
  EXPECT_EQ(voice->declared, qm::wpd_max_samples);
}

// The decoder hands its samples out a bounded piece at a time; a head claiming more
// samples than a WAVE holds is told apart from a voice that simply ends.
TEST(wpd_decoder, pieces_and_the_wave_limit) {
  // The codes give 1 + 255 + 255 + 1 + 100 = 612 samples, but the head declares 20,000 bytes,
  // which is 10,000 samples. Limits of 300 and 612 both lie below the declared count, so both must
  // be flagged as too long, even though 612 covers all the real codes.
  const auto member = test_support::wpd_voice({{0, 3}, {7, 255}, {7, 255}, {1, 1}, {7, 100}},
                                              {.data_length = 2 * 10'000, .ops_last = false});
  struct row {
    std::uint64_t limit;
    // An exact count for the limited rows. For the unlimited row it is just the part that can be
    // compared with the model, since decoding goes on after it.
    std::uint64_t written;
    bool too_long;
  };
  // Limits inside the voice's own 612 samples: the head claims more than fits.
  for (const row& r : {row{300, 300, true}, row{612, 612, true}, row{wpd_max_samples_for_test, 612, false}}) {
    SCOPED_TRACE(r.limit);
    samples got;
    const auto result = qm::decode_wpd_stream(
        span_of(member.bytes),
        [&](std::span<const std::int16_t> s) {
          got.insert(got.end(), s.begin(), s.end());
          return true;
        },
        r.limit);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->too_long, r.too_long);
    // Unlimited, the codes run on past the voice's own until a stream ends.
    if (r.too_long) EXPECT_EQ(result->written, r.written);
    // Guards the comparison below, which reads this many samples from what was received.
    ASSERT_GE(got.size(), r.written);
    // The reported count must match what the callback was handed, so a caller can size a WAVE
    // header from it.
    EXPECT_EQ(got.size(), result->written);
    EXPECT_TRUE(std::equal(member.samples.begin(), member.samples.begin() + r.written, got.begin()));
  }
  // A long voice comes in pieces, never whole.
  std::vector<wpd_op> ops{{0, 1}};
  // One sample plus 4000 * 255 makes 1,020,001. With pieces of at most 131,072 samples that takes
  // at least eight calls, so a decoder that collected the whole voice first would fail the check
  // on the largest piece.
  ops.insert(ops.end(), 4000, wpd_op{7, 255});
  const auto long_voice = test_support::wpd_voice(ops);
  std::size_t largest = 0, total = 0;
  const auto result = qm::decode_wpd_stream(span_of(long_voice.bytes), [&](std::span<const std::int16_t> s) {
    largest = std::max(largest, s.size());
    total += s.size();
    return true;
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(total, long_voice.samples.size());
  EXPECT_LE(largest, std::size_t{1} << 17);
  EXPECT_FALSE(result->too_long);
}

// The last three characters of the file name become "wav", whether or not a dot precedes them:
// "abc" gives "wav". A name shorter than three characters gets ".wav" added instead. Characters
// are counted, not bytes, so "声あいう" keeps its first one, and only the last path component counts,
// so "x/b.c/d" is treated as "d".
TEST(wpd_decoder, wav_names) {
  struct name_case {
    const char* in;
    const char* out;
  };
  const name_case cases[] = {
      {"a/v1.wpd", "a/v1.wav"},     {"ab", "ab.wav"},      {"abc", "wav"}, {"x/b.c/d", "x/b.c/d.wav"},
      {"あいう.wpd", "あいう.wav"}, {"声あいう", "声wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::wav_path_for(c.in), std::filesystem::path(c.out)) << c.in;
}

// ---- Index ----------------------------------------------------------------------------

TEST(capf_index, entries_and_bounds) {
  // The head takes 32 bytes and each entry 40, so with two entries the first member starts at 112.
  // Its ten bytes end at 122, and the end is exclusive.
  const auto a = test_support::capf_archive({{"one.wpd", pattern(10)}, {"two", pattern(3)}});
  const auto m = qm::read_capf_index(qm::byte_reader(a));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "one.wpd");
  EXPECT_EQ(m[0].start, 32u + 80u);
  EXPECT_EQ(m[0].end, 32u + 80u + 10u);
  EXPECT_EQ(m[1].name, "two");
  EXPECT_TRUE(qm::is_capf_archive(span_of(a)));
  // The magic is accepted in lower case too, unlike that of a WPD voice, where a changed case is
  // refused.
  EXPECT_TRUE(qm::is_capf_archive(span_of(test_support::capf_archive({}, "capf"))));
  EXPECT_FALSE(qm::is_capf_archive(span_of(test_support::capf_archive({}, "CAPG"))));

  struct count_case {
    // The entry count written to the head, against the real size of the whole file.
    std::uint32_t count;
    std::size_t size;
  };
  for (const auto& c : {count_case{0xFFFFFFFF, 40}, count_case{65535, 200}, count_case{2, 32 + 79}}) {
    // Magic, filler and count take 16 bytes and the fill brings the file to the wanted size. The
    // tightest case claims two entries in 111 bytes, one short of the 112 they need, so a check
    // that is off by one shows up.
    bytes b = test_support::byte_writer().text("CAPF").fill(8).le32(c.count).fill(c.size - 16).take();
    EXPECT_THROW(qm::read_capf_index(qm::byte_reader(b)), qm::format_error) << c.count;
  }
  // A bare 32-byte head with a count of zero is a valid empty archive, not a damaged one.
  bytes empty = test_support::byte_writer().text("CAPF").fill(8).le32(0).fill(16).take();
  EXPECT_TRUE(qm::read_capf_index(qm::byte_reader(empty)).empty());
}

// ---- Worker and command 219 ------------------------------------------------------------

class capf_test : public archive_test {
 protected:
  struct voice_set {
    std::vector<archive_entry> members;
    // Keyed by output path with forward slashes. Decoded voices appear under their new WAVE names,
    // the other members under their stored ones.
    file_map expected;
  };
  // Three voices, one member that is not a voice, an empty one; `hostile` adds "..\x.wpd".
  static voice_set sample(bool hostile) {
    const auto v1 = test_support::wpd_voice({{0, 100}, {1, 5}, {7, 3}, {4, 200}});
    // The only sample voice with its operations last, so whole runs cover both stream layouts. It
    // is stored as "ab", which also takes the short-name rule through the worker.
    const auto v2 =
        test_support::wpd_voice({{5, 0xABC}, {6, 0xABC}, {7, 255}}, {.data_length = std::nullopt, .ops_last = true});
    // 8191 * 8 wraps to -8, the next step brings it to 0, the empty repeat adds nothing and 7 * 8
    // gives 56. The wrapped samples must reach the file unchanged.
    const auto v3 = test_support::wpd_voice({{0, 8191}, {1, 1}, {7, 0}, {3, 7}});
    const bytes other = pattern(200, 9);
    voice_set s;
    s.members = {
        {"v1.wpd", v1.bytes}, {"other.wpd", other}, {"empty.wpd", {}}, {"ab", v2.bytes}, {"sub\\v3.wpd", v3.bytes}};
    // The refused member adds nothing to the expected files, so they are the same for both
    // settings.
    if (hostile) s.members.push_back({"..\\x.wpd", v1.bytes});
    s.expected = {{"v1.wav", test_support::wpd_expected_wave(v1.samples)},
                  {"other.wpd", other},
                  {"empty.wpd", {}},
                  {"ab.wav", test_support::wpd_expected_wave(v2.samples)},
                  {"sub/v3.wav", test_support::wpd_expected_wave(v3.samples)}};
    return s;
  }
  qm::command_result run_219(const std::filesystem::path& input) {
    // The picks are replaced on each call but the recorded boxes are not cleared, so a test that
    // runs twice sees the boxes of both runs.
    ui_.input_picks = {input.string()};
    ui_.output_picks = {out_.string()};
    return qm::run_command(219, ui_);
  }
};

TEST_F(capf_test, voices_become_waves) {
  const auto s = sample(false);
  auto pac = write("v.pac", test_support::capf_archive(s.members));
  EXPECT_EQ(run_219(pac), qm::command_result::success);
  EXPECT_EQ(outputs(), s.expected);
  // The archive itself is the one extra name allowed beside the output folder.
  expect_nothing_outside({"v.pac"});
  // Needed before taking the last box. Other boxes may come earlier in the run; the completion
  // message has to close it.
  ASSERT_FALSE(ui_.boxes.empty());
  EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes.back().caption, ui_.boxes.back().text),
            "[Quillmarch Tern] 処理を完了しました");
}

TEST_F(capf_test, refused_name_listed_and_run_fails) {
  const auto s = sample(true);
  auto pac = write("v.pac", test_support::capf_archive(s.members));
  // The refused name is what makes the run fail: the member that is not a voice is also present in
  // the successful run above.
  EXPECT_EQ(run_219(pac), qm::command_result::ended);
  EXPECT_EQ(outputs(), s.expected);
  expect_nothing_outside({"v.pac"});
  // One warning box carries both the refused name, spelled as stored, and the note about the
  // member kept as it was. Neither stops the remaining members from being written.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_NE(ui_.boxes[0].text.find("..\\x.wpd"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find("other.wpd: WAVE に変換できなかったため、そのまま残しました"), std::string::npos);
}

TEST_F(capf_test, not_capf_is_quiet_and_missing_is_named) {
  // Same members with another magic, so the refusal rests on the first four bytes alone.
  auto wrong = write("w.pac", test_support::capf_archive(sample(false).members, "PACK"));
  EXPECT_EQ(run_219(wrong), qm::command_result::ended);
  EXPECT_TRUE(ui_.boxes.empty());
  // A missing input is named, as every run names a pick it could not use.
  EXPECT_EQ(run_219(dir_ / "missing.pac"), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "missing.pac: 開けません（ファイルまたはフォルダが見つかりません）");
  EXPECT_TRUE(outputs().empty());
}

TEST_F(capf_test, index_past_the_end_is_a_damaged_file) {
  bytes a = test_support::capf_archive(sample(false).members);
  // Leaves room for three entries while the head still counts five, so the index itself runs off
  // the end.
  a.resize(qm::capf_archive_format::archive::entries_at + qm::capf_archive_format::archive::entry_size * 3);
  auto pac = write("v.pac", a);
  EXPECT_EQ(run_219(pac), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
            "[QuillmarchTern] ファイルに問題があります");
  // The whole index is checked before any member is written, so a damaged one leaves no partial
  // set of files behind.
  EXPECT_TRUE(outputs().empty());
}

TEST_F(capf_test, damaged_voice_keeps_its_samples_and_fails) {
  const auto v = test_support::wpd_voice({{0, 1}, {0, 2}, {0, 3}});
  const auto good = test_support::wpd_voice({{0, 5}});
  // The cut voice is the last member, so the archive's end cuts its word stream.
  auto pac =
      write("v.pac",
            test_support::capf_archive({{"ok.wpd", good.bytes}, {"cut.wpd", slice(v.bytes, 0, v.bytes.size() - 1)}}));
  // Called directly, the worker answers 0 for a run with a failed member and 1 for a full success.
  // Here both files are written, the cut voice with its two whole samples 8 and 16, and the result
  // is still 0.
  EXPECT_EQ(qm::extract_basil_capf_voices(ui_, {.input = pac, .output = output()}), 0);
  EXPECT_EQ(outputs(), (file_map{{"ok.wav", test_support::wpd_expected_wave(good.samples)},
                                 {"cut.wav", test_support::wpd_expected_wave({8, 16})}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("cut.wpd: ファイルに問題があります"), std::string::npos);
}

// Member ranges past the end or wrapping 32 bits: cut or refused, never read outside.
TEST_F(capf_test, hostile_ranges) {
  const auto v = test_support::wpd_voice({{0, 1}, {7, 20}});
  test_support::byte_writer w;
  w.bytes(test_support::capf_archive({{"a.wpd", v.bytes}, {"b.wpd", v.bytes}, {"c.wpd", v.bytes}}));
  // An entry's offset is its first field and the size follows four bytes later; entry i begins at
  // i times the entry size from here.
  const std::size_t e = qm::capf_archive_format::archive::entries_at;
  w.patch_le32(e + 4, 0xFFFFFFFF);                                                     // a: size runs far past the end
  w.patch_le32(e + qm::capf_archive_format::archive::entry_size, 0xFFFFFFF0);          // b: offset past the end
  w.patch_le32(e + 2 * qm::capf_archive_format::archive::entry_size + 4, 0xFFFFFFF0);  // c: offset + size wraps 32 bits
  auto pac = write("v.pac", w.take());
  EXPECT_EQ(qm::extract_basil_capf_voices(ui_, {.input = pac, .output = output()}), 0);
  // 44 header bytes plus two bytes for each sample, with at most 255 samples per byte of the
  // archive. An output above this would mean that a forged size had been believed.
  for (const auto& [name, b] : outputs()) EXPECT_LE(b.size(), 44 + 2 * 255 * test_support::read_file(pac).size());
  expect_nothing_outside({"v.pac"});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("b.wpd"), std::string::npos);
}

TEST_F(capf_test, unwritable_wave_is_listed_and_the_rest_are_written_without_a_partial_file) {
  const auto v = test_support::wpd_voice({{0, 1}});
  // A folder where the WAVE should go: it cannot be replaced.
  std::filesystem::create_directories(out_ / "a.wav" / "x");
  auto pac = write("v.pac", test_support::capf_archive({{"a.wpd", v.bytes}, {"b.wpd", v.bytes}}));
  EXPECT_EQ(qm::extract_basil_capf_voices(ui_, {.input = pac, .output = output()}), 0);
  EXPECT_EQ(outputs(), (file_map{{"b.wav", test_support::wpd_expected_wave(v.samples)}}));
  // The file map leaves out folders, so the plain name list is checked as well: it would reveal a
  // temporary or half-written file left beside the blocked name.
  EXPECT_EQ(test_support::names_in(out_), (std::vector<std::string>{"a.wav", "b.wav"}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("a.wpd: 書き出せません（フォルダです）"), std::string::npos) << ui_.boxes[0].text;
}

// Voices longer than one piece of the decoder's output, made ahead by threads and in
// their turn: the same exact files.
TEST_F(capf_test, long_voices_are_exact_on_every_road) {
  // One sample, then 600 rounds of 255 repeats and one step, makes 153,601. The steps cycle
  // through codes 1 to 6 with operands below 16, which fit even the narrowest of them.
  std::vector<wpd_op> ops{{0, -77}};
  for (int i = 0; i < 600; ++i) {
    ops.push_back({7, 255});
    ops.push_back({static_cast<std::uint8_t>(1 + i % 6), i % 16});
  }
  const auto long_voice = test_support::wpd_voice(ops);
  const auto short_voice = test_support::wpd_voice({{0, 5}, {7, 3}});
  // Keeps the premise true: if a piece held the whole voice, the joins between pieces would go
  // untested.
  ASSERT_GT(long_voice.samples.size(), std::size_t{1} << 17);
  // The short voice lies between two long ones, so threads working ahead are likely to finish out
  // of archive order while each result must still land under its own name.
  auto pac =
      write("v.pac", test_support::capf_archive(
                         {{"l1.wpd", long_voice.bytes}, {"s.wpd", short_voice.bytes}, {"l2.wpd", long_voice.bytes}}));
  const file_map expected = {{"l1.wav", test_support::wpd_expected_wave(long_voice.samples)},
                             {"s.wav", test_support::wpd_expected_wave(short_voice.samples)},
                             {"l2.wav", test_support::wpd_expected_wave(long_voice.samples)}};
  for (int threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    // A global setting that outlives the test, so it is put back after the loop. The checks inside
    // the loop do not leave the test on failure, which means the reset is still reached.
    common::fixed_ahead_threads = threads;
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    EXPECT_EQ(qm::extract_basil_capf_voices(ui_, {.input = pac, .output = output()}), 1);
    EXPECT_EQ(outputs(), expected);
  }
  common::fixed_ahead_threads = -1;
  EXPECT_TRUE(ui_.boxes.empty());
}

// Memory that runs out for one member fails that member alone, in words; the members
// after it are still written and the run ends failed.
TEST_F(capf_test, a_member_out_of_memory_is_named_and_the_rest_are_written) {
  const auto a = test_support::wpd_voice({{0, 1}, {7, 9}});
  const auto b = test_support::wpd_voice({{0, 2}, {7, 9}, {1, 1}});
  const auto c = test_support::wpd_voice({{0, 3}, {7, 9}, {3, 1}, {3, 1}});
  // The hook below knows b's buffer by its size alone, so a neighbour of equal length would fail
  // along with it. The extra operations in b and c exist to make the lengths differ.
  ASSERT_NE(a.bytes.size(), b.bytes.size());
  ASSERT_NE(c.bytes.size(), b.bytes.size());
  auto pac = write("v.pac", test_support::capf_archive({{"a.wpd", a.bytes}, {"b.wpd", b.bytes}, {"c.wpd", c.bytes}}));
  // The buffer for b's bytes cannot be had, on the threads and in its turn.
  qm::scoped_allocation_hook hook([&](std::size_t n) { return n != b.bytes.size(); });
  EXPECT_EQ(run_219(pac), qm::command_result::ended);
  EXPECT_EQ(outputs(), (file_map{{"a.wav", test_support::wpd_expected_wave(a.samples)},
                                 {"c.wav", test_support::wpd_expected_wave(c.samples)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("b.wpd: メモリが足りません"), std::string::npos) << ui_.boxes[0].text;
}

}  // namespace
}  // namespace plain_archive_test
