// The pack layer on its own: LZSS members against the toolkit's classic
// decoder, stored copies, the name split; and the member writer, whose
// members written ahead on threads come out as from one loop.
#include "converter/extractors/pack_stream.h"

#include "converter/extractors/repipack_archive.h"
#include "converter/toolkit/lzss.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/shared/failing_ahead.h"
#include "tests/support/shared/mixed_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::pack_member;

// ---- Member writer ------------------------------------------------------------------

TEST_F(archive_test, members_written_on_threads_come_out_as_from_one_loop) {
  // Enough members between the cases for several to be on their way at once.
  std::vector<pack_member> members;
  // The seed runs on through all filler calls, so the names f\100.bin to f\126.bin never repeat
  // and no filler replaces another. Sizes grow with it, from 6,700 bytes (3000 + 100 * 37) to
  // 7,662.
  std::uint32_t seed = 100;
  const auto fillers = [&](int n) {
    for (int i = 0; i < n; ++i, ++seed)
      members.push_back(
          {"f\\" + std::to_string(seed) + ".bin", test_support::mixed_bytes(3000 + seed * 37, seed), seed % 2 == 0});
  };
  fillers(6);
  members.push_back({"a", pattern(10, 1)});
  members.push_back({"a\\b.txt", pattern(10, 2)});  // "a" is a file by then
  fillers(6);
  members.push_back({"x\\y.bin", pattern(10, 3)});
  members.push_back({"x", pattern(10, 4), true});  // "x" is a folder by then
  fillers(6);
  members.push_back({"twice.bin", pattern(700, 5)});
  members.push_back({"once.bin", pattern(300, 9)});
  fillers(3);
  members.push_back({"twice.bin", pattern(900, 6), true});  // the later one stays
  members.push_back({"once.bin", pattern(400, 10)});        // and so does this one
  // Neither this member nor the next may leave a file: both are named in the problems below and
  // are absent from `expected`.
  members.push_back({"..\\z.bin", pattern(10, 7)});
  members.push_back({"mode3.bin", pattern(10, 8), false, 3});
  fillers(6);
  auto dat = write("clover.dat", test_support::repipack_archive(members));

  file_map expected{{"a", pattern(10, 1)},
                    {"x/y.bin", pattern(10, 3)},
                    {"twice.bin", pattern(900, 6)},
                    {"once.bin", pattern(400, 10)}};
  for (const auto& m : members)
    if (m.name.starts_with("f\\")) expected["f/" + m.name.substr(2)] = m.bytes;
  std::vector<std::string> one_loop;
  // 0 has to come first: its problems are kept in one_loop, which the passes with 1 and 4 threads
  // are compared with.
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Files left by the pass before would hide a member that this pass failed to write.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    qm::pack_stream stream;
    ASSERT_EQ(qm::open_repipack_archive(dat, stream), qm::pack_ok);
    qm::member_output out(out_, stream.size());
    qm::write_pack_members(out, stream, qm::read_repipack_member, threads);
    EXPECT_EQ(outputs(), expected);
    // The problems stand in member order, whatever order the threads finish in. The count is
    // asserted because the lines below index up to 3.
    ASSERT_EQ(out.problems().size(), 4u);
    EXPECT_EQ(out.problems()[0], "a\\b.txt: 書き出せません（フォルダではないものがパスの途中にあります）");
    EXPECT_EQ(out.problems()[1], "x: 書き出せません（フォルダです）");
    EXPECT_TRUE(out.problems()[2].starts_with("..\\z.bin")) << out.problems()[2];
    EXPECT_EQ(out.problems()[3], "mode3.bin: 対応していないデータ形式です（3）");
    // The members replaced by later ones of their names, in the order they were replaced.
    EXPECT_EQ(out.changes(), (std::vector<std::string>{"twice.bin: 同じ名前の後のメンバーで置き換えました",
                                                       "once.bin: 同じ名前の後のメンバーで置き換えました"}));
    if (threads == 0)
      one_loop = out.problems();
    else
      EXPECT_EQ(out.problems(), one_loop);
    out.report(ui_, "QuillmarchTern");
    // Boxes are dropped here so that none carry over into the next pass.
    ui_.boxes.clear();
  }
}

// A member whose filling ahead ran out of memory is filled again in its turn: with threads
// the files, the list and the notes are those of one loop.
TEST_F(archive_test, a_failure_ahead_changes_nothing) {
  std::vector<pack_member> members;
  for (std::uint32_t seed = 1; seed <= 16; ++seed)
    members.push_back(
        {"f\\" + std::to_string(seed) + ".bin", test_support::mixed_bytes(2000 + seed * 53, seed), seed % 2 == 0});
  members.push_back({"f\\3.bin\\x", pattern(10, 1)});  // a file is in the way
  members.push_back({"twice.bin", pattern(700, 5)});
  members.push_back({"twice.bin", pattern(900, 6), true});
  auto dat = write("clover.dat", test_support::repipack_archive(members));
  file_map expected{{"twice.bin", pattern(900, 6)}};
  for (const auto& m : members)
    if (m.name.ends_with(".bin") && m.name.starts_with("f\\")) expected["f/" + m.name.substr(2)] = m.bytes;
  std::vector<std::string> problems, changes;
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // The pass with 0 threads has no failures switched on, so its results can serve as the
    // reference. The object is declared before the stream and the output, and so outlives both.
    test_support::failing_ahead failing(static_cast<int>(threads), threads != 0);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    qm::pack_stream stream;
    ASSERT_EQ(qm::open_repipack_archive(dat, stream), qm::pack_ok);
    qm::member_output out(out_, stream.size());
    qm::write_pack_members(out, stream, qm::read_repipack_member, threads);
    EXPECT_EQ(outputs(), expected);
    if (threads == 0) {
      problems = out.problems();
      changes = out.changes();
      // Checked by value once, in the reference pass: one member blocked by the file f\3.bin, one
      // replacement of twice.bin. The later passes then need only equal these lists.
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_TRUE(problems[0].starts_with("f\\3.bin\\x: ")) << problems[0];
      EXPECT_EQ(changes.size(), 1u);
    } else {
      EXPECT_EQ(out.problems(), problems);
      EXPECT_EQ(out.changes(), changes);
    }
  }
}

// ---- Decoders -----------------------------------------------------------------------

struct member_result {
  // A failed decode still fills `out` with the bytes made up to that point, so a test can check
  // both the status and how far the decoder got.
  qm::pack_status status;
  bytes out;
};

// Decodes `stream_bytes` as one LZ member through a memory stream and sink.
member_result decode_member(const bytes& stream_bytes, std::uint64_t stored, std::uint64_t unpacked) {
  qm::pack_stream stream;
  stream.data = stream_bytes;
  qm::pack_sink sink;
  member_result r;
  // The sink writes into r.out, so it is opened before the decoder runs.
  qm::open_pack_sink(r.out, sink);
  r.status = qm::decode_lz77_member(stream, sink, stored, unpacked);
  return r;
}

// Gives an empty result when the classic decoder fails. For a length above 0, empty therefore
// means failure and not a short output.
bytes classic(const bytes& stream_bytes, std::size_t length) {
  bytes out;
  if (qm::decode_lzss(stream_bytes, out, length, true) != qm::lzss_ok) out.clear();
  return out;
}

// Data that repeats at a distance of 4,000 bytes, so that matches cross the window's wrap.
bytes repeating(std::size_t n) {
  // The first 4,000 bytes are the seed of the rest: byte 4,000 equals byte 0, byte 4,001 equals
  // byte 1. An n below 4,000 still gives 4,000 bytes.
  bytes d = test_support::pattern_bytes(4000, 7, 99);
  while (d.size() < n) d.push_back(d[d.size() - 4000]);
  return d;
}

TEST(pack_lz, members_decode_as_the_classic_decoder_does) {
  struct lz_case {
    const char* label;
    bytes stream;
    std::uint64_t unpacked;
    bytes expected;
  };
  test_support::lzss_token_writer distance_1, clipped, zeros;
  // Ring position 0xFEE is the re-based window's first byte (0xFEE + 18 wraps to 0).
  distance_1.literal('x');
  // The source runs one byte behind the output, so each step copies the byte just written: 1
  // literal + 18 copies = 19 times 'x'.
  distance_1.reference(0xFEE, 18);
  for (char c : std::string("abc")) clipped.literal(static_cast<std::uint8_t>(c));
  // Three literals and a full match would make 21 bytes. With an unpacked size of 10 the match has
  // to stop after 7, which leaves abcabcabca.
  clipped.reference(0xFEE, 18);
  // Nothing has been written yet, so this match reads the window's initial content, which has to
  // be zeros in both decoders.
  zeros.reference(0xFEE, 3);
  // 9,000 bytes pass the 4,096-byte window twice, at 4,096 and at 8,192.
  const bytes wrap = repeating(9000);
  const lz_case cases[] = {
      {"distance 1", distance_1.bytes(), 19, bytes(19, 'x')},
      {"match clipped at the unpacked size", clipped.bytes(), 10, {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'}},
      {"a start reference reads zeros", zeros.bytes(), 3, bytes(3, 0)},
      {"matches across the wrap after 4,096 bytes", test_support::pack_lz_encode(wrap), wrap.size(), wrap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const member_result r = decode_member(c.stream, c.stream.size(), c.unpacked);
    EXPECT_EQ(r.status, qm::pack_ok);
    EXPECT_EQ(r.out, c.expected);
    // The expected bytes are written by hand or taken from the encoder's input; this second
    // comparison shows that the classic decoder agrees with them.
    EXPECT_EQ(r.out, classic(c.stream, c.unpacked));
  }
}

TEST(pack_lz, any_stream_decodes_as_the_classic_decoder_does) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const bytes stream = test_support::pattern_bytes(300 + seed * 37, seed, 7);
    // More output is asked for than literals could supply. For seed 1, 337 bytes hold at most 299
    // literals, as a flag byte precedes each group of eight, yet n is 453; references have to make
    // up the rest.
    const std::size_t n = 400 + seed * 53;
    const member_result r = decode_member(stream, stream.size(), n);
    const bytes expected = classic(stream, n);
    // Empty would mean that the classic decoder ran out of input, and there would be nothing to
    // compare with.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.status, qm::pack_ok) << seed;
    EXPECT_EQ(r.out, expected) << seed;
  }
}

TEST(pack_lz, input_used_up_before_the_unpacked_size_stops_with_6) {
  struct short_case {
    const char* label;
    bytes stream;
    std::uint64_t stored;
    std::uint64_t unpacked;
    // 0 means that the exact length is not checked, just the upper bound.
    std::size_t expected_out;
  };
  // The stream is 5 bytes: a flag byte and four literals. With a stored size of 3, the flag byte
  // and two literals are read, so 2 bytes come out although more input lies behind them.
  test_support::lzss_token_writer four;
  for (char c : std::string("abcd")) four.literal(static_cast<std::uint8_t>(c));
  const bytes ten = test_support::pattern_bytes(10, 3, 5);
  const short_case cases[] = {
      {"literals then the end", four.bytes(), four.bytes().size(), 1000, 4},
      {"stored size smaller than the stream", four.bytes(), 3, 1000, 2},
      {"4 GB from 10 bytes", ten, ten.size(), 0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const member_result r = decode_member(c.stream, c.stored, c.unpacked);
    EXPECT_EQ(r.status, qm::pack_io_error);
    // The output is bounded by what the stored bytes can make, not by the claimed unpacked size,
    // so a 10-byte member cannot cause 4 GB of output.
    EXPECT_LE(r.out.size(), qm::lzss_max_output(c.stored));
    if (c.expected_out) {
      EXPECT_EQ(r.out.size(), c.expected_out);
    }
  }
}

TEST(pack_stored, sizes_zero_and_past_the_end) {
  const bytes data = test_support::pattern_bytes(100, 1, 2);
  struct stored_case {
    // `out` is the number of bytes expected in the sink, which on an error is what was left in the
    // stream: from 10 with size 200, 90 of the 100 bytes are copied before the error is returned.
    std::uint64_t from, size;
    qm::pack_status status;
    std::size_t out;
  };
  const stored_case cases[] = {{0, 0, qm::pack_ok, 0},
                               {10, 90, qm::pack_ok, 90},
                               {10, 200, qm::pack_io_error, 90},
                               {100, 5, qm::pack_io_error, 0}};
  for (const auto& c : cases) {
    qm::pack_stream stream;
    stream.data = data;
    // Seeking to 100, the very end of the data, has to succeed; the error comes from the copy that
    // follows.
    ASSERT_TRUE(qm::seek_pack_stream(stream, c.from));
    bytes out;
    qm::pack_sink sink;
    qm::open_pack_sink(out, sink);
    sink.data_mode = 1;
    EXPECT_EQ(qm::copy_stored_member(stream, sink, c.size), c.status) << c.from << "+" << c.size;
    EXPECT_EQ(out, bytes(data.begin() + c.from, data.begin() + c.from + c.out));
  }
}

TEST(pack_names, path_part_ends_after_the_last_separator) {
  struct name_case {
    std::string name;
    std::size_t start;
  };
  // The scan has to go by characters, not bytes: in code page 932 a lead byte such as 0x95 takes
  // the next byte with it, even when that is 0x5C, the code of the backslash. Slash, colon and
  // backslash all separate, so a/b:c\d gives 6.
  const name_case cases[] = {
      {"abc.txt", 0},      {"se\\a.pcm", 3},
      {"a/b:c\\d", 6},     {"\x95\x5C.txt", 0},  // 表: its trail byte is no separator
      {"cg\\\x95\x5C", 3}, {"ab\\\x95", 3},      // a lead byte at the very end
      {"x\\", 2},          {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::find_name_start(c.name), c.start) << c.name;
}

}  // namespace
}  // namespace plain_archive_test
