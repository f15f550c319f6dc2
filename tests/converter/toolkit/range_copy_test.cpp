/*
 * Tests the functions that copy a byte range [start, end) from one file to another, plain or with
 * each byte transformed, and those that read a range into memory. copiers() wraps six of them in
 * one signature, so the shared rules on boundaries, refusals, append mode and shrinking input are
 * checked in loops against slice(), an independent in-memory reference. The pending copy, the
 * head-plus-range copy, LoadBinary5 and LoadBinaryWAV have their own tests. Failures are provoked
 * through an allocation hook and an after-open hook, and message boxes are read from the fixture's
 * ui_.
 */
#include "converter/toolkit/range_copy.h"

#include "tests/converter/toolkit/toolkit_fixture.h"
#include "tests/support/shared/byte_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using toolkit_test::pattern_bytes;
using bytes = std::vector<std::uint8_t>;

// One row per copier, carrying what the shared loops need: its step size for picking boundary
// lengths, and the transform that predicts its output.
struct copier {
  const char* name;
  std::size_t step;
  bool has_mode;  // takes an output mode (else it always creates)
  // Arguments are start, end, input, output and mode. Copiers without a mode are given one as well
  // and drop it.
  std::function<int(std::uint32_t, std::uint32_t, const fs::path&, const fs::path&, unsigned)> run;
  std::function<std::uint8_t(std::uint8_t)> expect;  // byte transform of the reference
};

// Builds adapters that bring differing argument lists to the signature of copier::run. The second
// function in a row states the expected byte on its own, with the cast to 8 bits giving the wrap:
// 0x5A - 0x5B becomes 0xFF.
std::vector<copier> copiers() {
  // Being constexpr, it can be read inside the lambdas without a capture.
  constexpr std::uint8_t key = 0x5A;
  return {
      {"copy_file_range", qm::copy_file_range_step, true,
       [](auto s, auto e, auto& i, auto& o, unsigned m) { return qm::copy_file_range(s, e, i, o, m); },
       [](std::uint8_t b) { return b; }},
      {"copy_range_to_new_file", qm::copy_range_to_new_file_step, false,
       [](auto s, auto e, auto& i, auto& o, unsigned) { return qm::copy_range_to_new_file(s, e, i, o); },
       [](std::uint8_t b) { return b; }},
      {"copy_range_subtract_from_key", qm::keyed_copy_step, true,
       [](auto s, auto e, auto& i, auto& o, unsigned m) {
         return qm::copy_range_subtract_from_key(s, e, i, o, key, m);
       },
       [](std::uint8_t b) { return static_cast<std::uint8_t>(key - b); }},
      {"copy_range_xor_key", qm::keyed_copy_step, true,
       [](auto s, auto e, auto& i, auto& o, unsigned m) { return qm::copy_range_xor_key(s, e, i, o, key, m); },
       [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ key); }},
      {"copy_range_negated", qm::keyed_copy_step, true,
       [](auto s, auto e, auto& i, auto& o, unsigned m) { return qm::copy_range_negated(s, e, i, o, m); },
       [](std::uint8_t b) { return static_cast<std::uint8_t>(-b); }},
      {"copy_range_inverted", qm::inverted_copy_step, false,
       [](auto s, auto e, auto& i, auto& o, unsigned) { return qm::copy_range_inverted(s, e, i, o); },
       [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); }},
  };
}

// Reference result for a copy of [start, end). The caller must keep start <= end <= in.size(),
// since the iterators are not checked.
bytes slice(const bytes& in, std::size_t start, std::size_t end, const std::function<std::uint8_t(std::uint8_t)>& f) {
  std::array<std::uint8_t, 256> table;
  // Tabulating f for the 256 byte values keeps the indirect call out of the loop over the data,
  // which can be several chunks long.
  for (int i = 0; i < 256; ++i) table[i] = f(static_cast<std::uint8_t>(i));
  bytes r(in.begin() + static_cast<std::ptrdiff_t>(start), in.begin() + static_cast<std::ptrdiff_t>(end));
  for (auto& b : r) b = table[b];
  return r;
}

// Besides dir_ and at(), the scratch fixture gives these tests ui_.boxes, the record of message
// boxes shown.
class range_copy : public toolkit_test::scratch_test {};

// Every copier at its step boundaries, against a slice-and-transform reference.
TEST_F(range_copy, every_copier_matches_the_reference_at_its_step_boundaries) {
  for (const auto& c : copiers()) {
    SCOPED_TRACE(c.name);
    const std::size_t offset = 13;  // an unaligned start
    const std::size_t chunk = qm::copy_chunk(c.step);
    // Room behind the offset for two full chunks and 5 bytes, so the longest copy ends in a
    // partial chunk.
    const bytes input = pattern_bytes(offset + 2 * chunk + 5);
    const auto in = at("input.bin");
    write_file(in, input);
    // Zero, one, and one byte either side of the step and of the chunk, where a loop that counts
    // wrongly would lose or repeat bytes. The last length reaches exactly to the end of the file.
    const std::size_t lengths[] = {0,     1,         c.step - 1,           c.step, c.step + 1, chunk - 1,
                                   chunk, chunk + 1, input.size() - offset};
    for (std::size_t len : lengths) {
      SCOPED_TRACE("length " + std::to_string(len));
      const auto out = at("out.bin");
      // An old, longer output must not leave anything behind.
      write_file(out, bytes(len + 16, 0xEE));
      // Length 0 is a success too: the 16 old bytes must be gone and an empty file left.
      ASSERT_EQ(c.run(offset, offset + len, in, out, qm::mode_create), qm::range_copy_ok);
      EXPECT_EQ(read_file(out), slice(input, offset, offset + len, c.expect));
    }
  }
}

TEST_F(range_copy, append_mode_adds_behind_the_existing_bytes) {
  for (const auto& c : copiers()) {
    // A copier without a mode would replace the head bytes instead of adding behind them.
    if (!c.has_mode) continue;
    SCOPED_TRACE(c.name);
    // The copy from 10 to the end is step + 90 bytes long, so appending has to continue past one
    // full step.
    const bytes input = pattern_bytes(c.step + 100);
    write_file(at("in"), input);
    const bytes head = {1, 2, 3};
    write_file(at("out"), head);
    ASSERT_EQ(c.run(10, static_cast<std::uint32_t>(input.size()), at("in"), at("out"), qm::mode_append), 0);
    bytes expected = head;
    const auto body = slice(input, 10, input.size(), c.expect);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(read_file(at("out")), expected);
    // Append to a missing file creates it; start == end leaves an existing one as it is.
    fs::remove(at("new"));
    ASSERT_EQ(c.run(0, 4, at("in"), at("new"), qm::mode_append), 0);
    EXPECT_EQ(read_file(at("new")), slice(input, 0, 4, c.expect));
    ASSERT_EQ(c.run(5, 5, at("in"), at("new"), qm::mode_append), 0);
    // Still the 4 bytes of the copy before: an empty range in append mode adds nothing and does
    // not truncate.
    EXPECT_EQ(read_file(at("new")).size(), 4u);
  }
}

TEST_F(range_copy, refusals_come_before_anything_is_opened) {
  for (const auto& c : copiers()) {
    SCOPED_TRACE(c.name);
    write_file(at("in"), pattern_bytes(100));
    const auto out = at("out");
    fs::remove(out);
    EXPECT_EQ(c.run(50, 40, at("in"), out, qm::mode_create), qm::range_copy_bad_range);
    // The start lies inside the 100-byte file, but the end is one byte past it. The request is
    // refused whole, not cut down to the 10 bytes that exist.
    EXPECT_EQ(c.run(90, 101, at("in"), out, qm::mode_create), qm::range_copy_short_input);
    EXPECT_EQ(c.run(0, 10, at("missing"), out, qm::mode_create), qm::range_copy_no_input);
    // A folder as input gives the same status as a missing file.
    EXPECT_EQ(c.run(0, 10, dir_, out, qm::mode_create), qm::range_copy_no_input);
    EXPECT_FALSE(fs::exists(out));
    // An output that is its input, by another name too.
    fs::create_hard_link(at("in"), at("link"));
    // A hard link is the same file under another path, so comparing the path texts would not
    // notice it. Opening it in create mode would empty the input before it was read.
    EXPECT_EQ(c.run(0, 10, at("in"), at("link"), qm::mode_create), qm::range_copy_output_is_input);
    // Append mode is refused as well, since the file would grow while it is being read.
    EXPECT_EQ(c.run(0, 10, at("in"), at("in"), qm::mode_append), qm::range_copy_output_is_input);
    EXPECT_EQ(read_file(at("in")), pattern_bytes(100));
    // The link has to go before the next round, where create_hard_link would throw on an existing
    // name, and before the listing below, which expects the input alone.
    fs::remove(at("link"));
    EXPECT_EQ(c.run(0, 10, at("in"), dir_ / "no" / "such" / "out", qm::mode_create), qm::range_copy_no_output);
    // Nothing is left beside the output when it could not be written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

// copy_range_to_pending does the copying at once but hands back an object instead of a named file;
// commit() then gives the output its name. A null result means that the copy was refused or
// failed.
TEST_F(range_copy, a_pending_copy_takes_its_name_only_when_committed) {
  const bytes input = pattern_bytes(3 * (1 << 20) + 11);
  write_file(at("in"), input);
  // This second name serves the case where the output is the input, and it is the second entry in
  // the listing count.
  fs::create_hard_link(at("in"), at("link"));
  struct pending_case {
    const char* label;
    std::uint32_t start, end;
    fs::path output;
    // Whether a pending object is expected, not whether the output has its name yet.
    bool copied;
  };
  const pending_case cases[] = {
      {"whole file", 0, static_cast<std::uint32_t>(input.size()), at("out"), true},
      {"inner range", 5, 70'000, at("out"), true},
      {"past the end", 10, static_cast<std::uint32_t>(input.size() + 1), at("out"), false},
      {"start after end", 9, 3, at("out"), false},
      {"output is the input", 0, 10, at("link"), false},
      {"no such folder", 0, 10, dir_ / "no" / "out", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto pending = qm::copy_range_to_pending(c.start, c.end, at("in"), c.output);
    EXPECT_EQ(pending != nullptr, c.copied);
    EXPECT_FALSE(fs::exists(at("out")));  // not named yet, or never
    if (pending) {
      // Only now may the name appear, already with its full content.
      ASSERT_TRUE(pending->commit());
      EXPECT_EQ(read_file(at("out")), slice(input, c.start, c.end, [](std::uint8_t b) { return b; }));
      // Later rounds check that "out" does not exist before their own commit, so the name must be
      // free again.
      fs::remove(at("out"));
    }
    // Nothing left beside the input and its second name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    EXPECT_EQ(read_file(at("in")), input);
  }
}

// The input shrinks after the copier checked it: the output holds only what was read.
TEST_F(range_copy, short_input_gives_a_shorter_file_and_its_status) {
  for (const auto& c : copiers()) {
    SCOPED_TRACE(c.name);
    // Longer than two chunks, so that the later cut falls inside the range, behind the first full
    // chunk.
    const bytes input = pattern_bytes(qm::copy_chunk(c.step) * 2 + 7);
    write_file(at("in"), input);
    // With the start at 2, the output must be chunk + 1 bytes long: chunk + 3 bytes remain in the
    // file and the first two are skipped.
    const std::size_t cut = qm::copy_chunk(c.step) + 3;
    // The hook runs once the input is open and its size was accepted, so the range check passes
    // and the shortage shows up only while reading.
    qm::set_after_open_hook([&] { fs::resize_file(at("in"), cut); });
    const int r = c.run(2, static_cast<std::uint32_t>(input.size()), at("in"), at("out"), qm::mode_create);
    // The hook is global and refers to locals of this loop, so it must be cleared before they go
    // out of scope.
    qm::set_after_open_hook({});
    EXPECT_EQ(r, qm::range_copy_short_input);
    // What was read before the shortage stays in the output, transformed as usual, although the
    // status reports a failure.
    EXPECT_EQ(read_file(at("out")), slice(input, 2, cut, c.expect));
  }
}

// A member stored with its first bytes replaced: the head, then the range, complete or not at all.
TEST_F(range_copy, after_head_writes_the_head_then_the_range) {
  const bytes head = {0x89, 'P', 'N', 'G'};
  // One chunk and 11 bytes, so a range starting at 8 is chunk + 3 bytes long and still crosses the
  // boundary.
  const bytes input = pattern_bytes(qm::copy_chunk(qm::copy_file_range_step) + 11);
  write_file(at("in"), input);
  struct head_case {
    std::uint32_t start, end;
    int status;
  };
  // The empty range 5 to 5 is valid and leaves a file holding just the head. The last two rows
  // fail on their bounds: start behind end, and an end one byte past the input.
  for (const head_case c : {head_case{8, static_cast<std::uint32_t>(input.size()), qm::range_copy_ok},
                            {5, 5, qm::range_copy_ok},
                            {9, 8, qm::range_copy_bad_range},
                            {0, static_cast<std::uint32_t>(input.size() + 1), qm::range_copy_short_input}}) {
    SCOPED_TRACE(c.start);
    fs::remove(at("out"));
    EXPECT_EQ(qm::copy_range_after_head(head, c.start, c.end, at("in"), at("out")), c.status);
    if (c.status != qm::range_copy_ok) {
      // On refusal not even the head may be left behind, in contrast to the shrinking input above.
      EXPECT_FALSE(fs::exists(at("out")));
      continue;
    }
    bytes want = head;
    want.insert(want.end(), input.begin() + c.start, input.begin() + c.end);
    EXPECT_EQ(read_file(at("out")), want);
  }
  // Writing the head first would overwrite the source, so this too is refused before the input
  // changes.
  EXPECT_EQ(qm::copy_range_after_head(head, 0, 4, at("in"), at("in")), qm::range_copy_output_is_input);
  EXPECT_EQ(read_file(at("in")), input);
}

// Behind a head, each transform writes what its own copier writes, across chunk
// boundaries and with a partial last unit.
TEST_F(range_copy, after_head_transforms_write_what_their_copiers_write) {
  const bytes head = {'R', 'I', 'F', 'F'};
  const bytes input = pattern_bytes(2 * qm::copy_chunk(qm::copy_file_range_step) + 13);
  write_file(at("in"), input);
  const auto end = static_cast<std::uint32_t>(input.size());
  // The reference copier writes the transformed range alone; the head is then put in front of it
  // in memory and compared with the combined function's file.
  struct transform_case {
    const char* name;
    qm::range_transform how;
    std::function<int()> reference;  // writes "ref"
  };
  // The three values are the kind, the key and the unit size in bytes. Doubling by 4 must equal
  // the 16-bit stereo format and doubling by 2 the mono one, while xor takes no unit.
  const std::vector<transform_case> cases = {
      {"xor",
       {qm::range_transform::xor_key, 0xFF, 0},
       [&] { return qm::copy_range_xor_key(5, end, at("in"), at("ref"), 0xFF, qm::mode_create); }},
      {"doubled frames",
       {qm::range_transform::doubled, 0, 4},
       [&] { return qm::LoadBinaryWAV(5, end, at("in"), at("ref"), qm::mode_create, qm::wav_format_stereo16); }},
      {"doubled samples",
       {qm::range_transform::doubled, 0, 2},
       [&] { return qm::LoadBinaryWAV(5, end, at("in"), at("ref"), qm::mode_create, qm::wav_format_mono16); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This has to run first, because it writes the "ref" file that is read below.
    ASSERT_EQ(c.reference(), qm::range_copy_ok);
    ASSERT_EQ(qm::copy_range_after_head(head, 5, end, at("in"), at("out"), c.how), qm::range_copy_ok);
    bytes want = head;
    const bytes ref = read_file(at("ref"));
    want.insert(want.end(), ref.begin(), ref.end());
    EXPECT_EQ(read_file(at("out")), want);
  }
  // A doubling without a unit is refused before anything is made.
  fs::remove(at("out"));
  // A unit of zero bytes would give the copy loop nothing to advance by.
  EXPECT_EQ(qm::copy_range_after_head(head, 0, 4, at("in"), at("out"), {qm::range_transform::doubled, 0, 0}),
            qm::range_copy_no_output);
  EXPECT_FALSE(fs::exists(at("out")));
}

TEST_F(range_copy, input_attributes_are_left_alone_and_read_only_input_is_copied) {
  for (const auto& c : copiers()) {
    SCOPED_TRACE(c.name);
    write_file(at("in"), pattern_bytes(64));
    ::chmod(at("in").c_str(), 0444);
    // A read-only input must open without its mode being changed, because the copy only reads it.
    ASSERT_EQ(c.run(0, 64, at("in"), at("out"), qm::mode_create), 0);
    struct stat st {};
    ASSERT_EQ(::stat(at("in").c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits. They are reset to 0644
    // afterwards, since without root rights the next round could not write the same file again.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ::chmod(at("in").c_str(), 0644);
  }
}

TEST_F(range_copy, neither_mode_bit_is_an_output_that_cannot_be_opened) {
  write_file(at("in"), pattern_bytes(10));
  // Mode 0 asks for neither creating nor appending, so it is reported as an output failure and
  // makes no file.
  EXPECT_EQ(qm::copy_file_range(0, 10, at("in"), at("out"), 0), qm::range_copy_no_output);
  EXPECT_FALSE(fs::exists(at("out")));
}

TEST_F(range_copy, spec_examples_of_the_keyed_transforms) {
  write_file(at("in"), bytes{0x12, 0x01, 0x80, 0x00});
  // 0xFF - 0x12 = 0xED, which with this key is the same as inverting the bits.
  ASSERT_EQ(qm::copy_range_subtract_from_key(0, 4, at("in"), at("o1"), 0xFF, qm::mode_create), 0);
  EXPECT_EQ(read_file(at("o1"))[0], 0xED);
  // 0x00 - 0x01 wraps to 0xFF, as the result is kept to 8 bits.
  ASSERT_EQ(qm::copy_range_subtract_from_key(0, 4, at("in"), at("o2"), 0x00, qm::mode_create), 0);
  EXPECT_EQ(read_file(at("o2"))[1], 0xFF);
  // Negation is modulo 256: 0x12 becomes 0xEE and 0x01 becomes 0xFF, while 0x80 and 0x00 map to
  // themselves.
  ASSERT_EQ(qm::copy_range_negated(0, 4, at("in"), at("o3"), qm::mode_create), 0);
  EXPECT_EQ(read_file(at("o3")), (bytes{0xEE, 0xFF, 0x80, 0x00}));
}

TEST_F(range_copy, buffer_failures_give_their_statuses_and_boxes) {
  write_file(at("in"), pattern_bytes(10));
  // fail_when answers true for the allocation that should be refused. box tells whether the
  // function must also show a message; those that do return a different status from those that
  // stay silent.
  struct row {
    const char* name;
    std::function<bool(std::size_t)> fail_when;
    std::function<int()> run;
    int status;
    bool box;
  };
  // Shared by reference with the second-block row, which lets the first allocation pass and
  // refuses the next. The loop resets it before each run.
  int calls = 0;
  const row rows[] = {
      {"copy_file_range", [](std::size_t) { return true; },
       [&] { return qm::copy_file_range(0, 10, at("in"), at("out"), qm::mode_create); }, qm::range_copy_no_buffer,
       false},
      {"copy_range_to_new_file", [](std::size_t) { return true; },
       [&] { return qm::copy_range_to_new_file(0, 10, at("in"), at("out")); }, qm::range_copy_no_buffer_boxed, true},
      {"copy_range_inverted first block", [](std::size_t) { return true; },
       [&] { return qm::copy_range_inverted(0, 10, at("in"), at("out")); }, qm::range_copy_no_buffer_boxed, true},
      {"copy_range_inverted second block", [&](std::size_t) { return ++calls == 2; },
       [&] { return qm::copy_range_inverted(0, 10, at("in"), at("out")); }, qm::range_copy_no_buffer_boxed, true},
      {"LoadBinaryWAV", [](std::size_t n) { return n == 2 * qm::copy_chunk(qm::keyed_copy_step); },
       [&] { return qm::LoadBinaryWAV(0, 8, at("in"), at("out"), qm::mode_create, qm::wav_format_stereo16); },
       qm::range_copy_no_buffer, false},
  };
  // In the LoadBinaryWAV row only a request of exactly two chunks fails. That is the doubled
  // output block, so the smaller input block is still granted.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ui_.boxes.clear();
    calls = 0;
    {
      // The hook answers true to permit a request, the opposite of fail_when, hence the negation.
      qm::scoped_allocation_hook hook([&](std::size_t n) { return !r.fail_when(n); });
      EXPECT_EQ(r.run(), r.status);
    }
    // Buffers are obtained before the output is made, or the output is removed again; either way
    // no file may remain.
    EXPECT_FALSE(fs::exists(at("out")));
    if (r.box) {
      // Asserted rather than expected, because the lines below index the first box.
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_EQ(ui_.boxes[0].text, "Memory Getter Is Failed!");
      EXPECT_EQ(ui_.boxes[0].caption, "Error");
      EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
    } else {
      EXPECT_TRUE(ui_.boxes.empty());
    }
  }
}

// LoadBinary5's buffer ladder: each failing rung shows its box, stores its status and tries the next.
TEST_F(range_copy, load_binary5_ladder_reaches_every_box_and_status) {
  const bytes input = pattern_bytes(700'000);
  write_file(at("in"), input);
  // In ladder order: leaving fast for default, default for slow, slow for slowest, and finally
  // giving up.
  const std::string boxes[] = {
      "この環境では高速モードで実行できません\nﾃﾞﾌｫﾙﾄモードにて再起動します。",
      "この環境ではﾃﾞﾌｫﾙﾄの速度で実行できません\n低速モードにて再起動します。",
      "この環境では低速モードを使用しても実行できません\n超低速モードを使用します。\nなお、このモードを使用した場合、デ"
      "ータの転送には\n長時間かかることが予想されます",
      "この環境ではこの関数は使用できません。",
  };
  struct row {
    unsigned speed;
    std::size_t smallest_failing;  // allocations of this size or more fail
    int result;
    std::uint16_t status;
    std::vector<int> shown;  // indexes into boxes
  };
  // The limits bracket the buffer sizes. Refusing from 1'000'000 up stops only the fast rung, from
  // 640'000 also the default one, from 81'920 also slow, and from 8'192 all of them. Starting at
  // default skips box 0, since the fast buffer is not tried.
  const row rows[] = {
      {qm::load_speed_fast, SIZE_MAX, 0, 0xFFFF, {}},
      {qm::load_speed_fast, 1'000'000, 0, qm::load_binary_fell_to_default, {0}},
      {qm::load_speed_fast, 640'000, 0, qm::load_binary_fell_to_slow, {0, 1}},
      {qm::load_speed_fast, 81'920, 0, qm::load_binary_fell_to_slowest, {0, 1, 2}},
      {qm::load_speed_fast, 8'192, -1, qm::load_binary_no_buffer, {0, 1, 2, 3}},
      {qm::load_speed_default, SIZE_MAX, 0, 0xFFFF, {}},
      {qm::load_speed_default, 640'000, 0, qm::load_binary_fell_to_slow, {1}},
      {qm::load_speed_default, 8'192, -1, qm::load_binary_no_buffer, {1, 2, 3}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.speed) + " " + std::to_string(r.smallest_failing));
    ui_.boxes.clear();
    fs::remove(at("out"));
    // A marker value: success on the first rung must leave the caller's status untouched, so
    // 0xFFFF is also the expected value there.
    std::uint16_t status = 0xFFFF;
    std::int64_t result;
    {
      // The comparison is strict, so a request of exactly smallest_failing bytes is refused.
      qm::scoped_allocation_hook hook([&](std::size_t n) { return n < r.smallest_failing; });
      result = qm::LoadBinary5(5, input.size(), at("in"), at("out"), r.speed, qm::mode_create, &status);
    }
    // Falling to a slower rung is still a success with result 0; only the status and the boxes
    // tell of it.
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(status, r.status);
    // Checked before the loop, which indexes ui_.boxes by the expected count.
    ASSERT_EQ(ui_.boxes.size(), r.shown.size());
    for (std::size_t i = 0; i < r.shown.size(); ++i) {
      EXPECT_EQ(ui_.boxes[i].text, boxes[r.shown[i]]);
      EXPECT_EQ(ui_.boxes[i].caption, "LoadBinary5のｴﾗｰ報告");
      EXPECT_EQ(ui_.boxes[i].flags, platform::mb_iconinformation);
    }
    if (r.result == 0)
      EXPECT_EQ(read_file(at("out")), bytes(input.begin() + 5, input.end()));
    else
      EXPECT_FALSE(fs::exists(at("out")));
  }
}

TEST_F(range_copy, load_binary5_statuses_for_its_files) {
  const bytes input = pattern_bytes(1000);
  write_file(at("in"), input);
  ::chmod(at("in").c_str(), 0444);  // as copied from a CD
  std::uint16_t status = 0;

  // An empty range is an error here, unlike for the copiers above, where start == end succeeds. It
  // is reported by status alone, without a box.
  EXPECT_EQ(qm::LoadBinary5(7, 7, at("in"), at("out"), qm::load_speed_fast, qm::mode_create, &status), -1);
  EXPECT_EQ(status, qm::load_binary_bad_range);
  EXPECT_FALSE(fs::exists(at("out")));
  EXPECT_TRUE(ui_.boxes.empty());

  EXPECT_EQ(qm::LoadBinary5(0, 10, at("missing"), at("out"), qm::load_speed_fast, qm::mode_create, &status), -1);
  EXPECT_EQ(status, qm::load_binary_no_input);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "読み取りに指定されたファイルが存在しません\nパス名を再確認してください");

  EXPECT_EQ(qm::LoadBinary5(0, 10, at("in"), dir_ / "no" / "out", qm::load_speed_fast, qm::mode_create, &status), -1);
  EXPECT_EQ(status, qm::load_binary_no_output);
  // The boxes are not cleared between the calls, so the count grows and the new message is at
  // index 1.
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text, "書きこみに指定されたファイルが作成できません\nパス名を再確認してください");

  // The file has 1000 bytes, so an end of 1001 is one too many; no shortened output may be made.
  EXPECT_EQ(qm::LoadBinary5(0, 1001, at("in"), at("out"), qm::load_speed_fast, qm::mode_create, &status), -1);
  EXPECT_EQ(status, qm::load_binary_range_past_end);
  EXPECT_FALSE(fs::exists(at("out")));

  // Success with a read-only input; the append mode appends; no status place is fine.
  status = 0;
  EXPECT_EQ(qm::LoadBinary5(0, 1000, at("in"), at("out"), qm::load_speed_fast, qm::mode_create, &status), 0);
  // Success writes nothing here, so the 0 set just before remains.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(qm::LoadBinary5(0, 10, at("in"), at("out"), qm::load_speed_fast, qm::mode_append, nullptr), 0);
  bytes expected = input;
  expected.insert(expected.end(), input.begin(), input.begin() + 10);
  EXPECT_EQ(read_file(at("out")), expected);
  struct stat st {};
  ASSERT_EQ(::stat(at("in").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  ::chmod(at("in").c_str(), 0644);
}

TEST_F(range_copy, load_binary_wav_writes_every_unit_twice) {
  // Two 4-byte units A B and a partial unit; 2-byte units for the mono format.
  const bytes input = {0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3, 0xC0};
  write_file(at("in"), input);
  // The range ends at 8, so the trailing 0xC0 stays out. Doubling works on whole units: A B
  // becomes A A B B, not each byte twice.
  ASSERT_EQ(qm::LoadBinaryWAV(0, 8, at("in"), at("out"), qm::mode_create, qm::wav_format_stereo16), 0);
  EXPECT_EQ(read_file(at("out")),
            (bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3, 0xB0, 0xB1, 0xB2, 0xB3}));
  // Units are counted from the start of the range: 2 to 6 gives the pairs A2 A3 and B0 B1.
  ASSERT_EQ(qm::LoadBinaryWAV(2, 6, at("in"), at("out"), qm::mode_create, qm::wav_format_mono16), 0);
  EXPECT_EQ(read_file(at("out")), (bytes{0xA2, 0xA3, 0xA2, 0xA3, 0xB0, 0xB1, 0xB0, 0xB1}));
  // Appending behind a header, across a step boundary.
  const bytes big = pattern_bytes(qm::copy_chunk(qm::keyed_copy_step) + 12);
  write_file(at("big"), big);
  // Stands for a header already on disk; the copy must leave these 44 bytes as they are.
  write_file(at("wav"), bytes(44, 0x11));
  ASSERT_EQ(qm::LoadBinaryWAV(0, static_cast<std::uint32_t>(big.size()), at("big"), at("wav"), qm::mode_append,
                              qm::wav_format_stereo16),
            0);
  bytes expected(44, 0x11);
  // Takes four bytes per round, so the size of big must be divisible by 4 or the last insert would
  // read past its end.
  for (std::size_t i = 0; i < big.size(); i += 4)
    for (int twice = 0; twice < 2; ++twice) expected.insert(expected.end(), big.begin() + i, big.begin() + i + 4);
  EXPECT_EQ(read_file(at("wav")), expected);
}

TEST_F(range_copy, load_binary_wav_refuses_the_formats_it_does_not_copy) {
  write_file(at("in"), pattern_bytes(16));
  for (std::uint32_t format : {2u, 4u, 8u, 16u, 0u, 3u}) {
    SCOPED_TRACE(format);
    ui_.boxes.clear();
    // The format is refused with its own result of -3, one box and no output file, although the
    // range and both paths are usable.
    EXPECT_EQ(qm::LoadBinaryWAV(0, 16, at("in"), at("out"), qm::mode_create, format), -3);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "対応していない転送レートです");
    EXPECT_EQ(ui_.boxes[0].caption, "LoadBinaryWAV");
    EXPECT_EQ(ui_.boxes[0].flags, platform::mb_ok);
    EXPECT_FALSE(fs::exists(at("out")));
  }
}

TEST_F(range_copy, readers_check_the_range_against_the_file) {
  const bytes input = pattern_bytes(300);
  write_file(at("in"), input);
  using reader = std::function<int(std::uint32_t, std::uint32_t, const fs::path&, bytes&)>;
  const std::pair<const char*, reader> readers[] = {
      {"read_range_to_block", [](auto s, auto e, auto& p, auto& b) { return qm::read_range_to_block(s, e, p, b); }},
      {"read_range_to_heap", [](auto s, auto e, auto& p, auto& b) { return qm::read_range_to_heap(s, e, p, b); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    // The old content must be replaced, not added to, on success.
    bytes block = {9, 9};
    EXPECT_EQ(read(10, 300, at("in"), block), qm::range_read_ok);
    EXPECT_EQ(block, bytes(input.begin() + 10, input.end()));
    EXPECT_EQ(read(10, 10, at("in"), block), qm::range_read_empty);
    // An empty range has its own status and clears what the successful read before it left in the
    // block.
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(read(0, 10, at("missing"), block), qm::range_read_no_file);
    EXPECT_TRUE(block.empty());
    // A header claiming 4 GB allocates nothing.
    std::size_t asked = 0;
    {
      // Records the largest request and permits it, so a refusal can only come from comparing the
      // range with the file size.
      qm::scoped_allocation_hook hook([&](std::size_t n) {
        asked = std::max(asked, n);
        return true;
      });
      EXPECT_EQ(read(0, 0xFFFFFFFFu, at("in"), block), qm::range_read_past_end);
    }
    // Still zero: the range was rejected before any buffer was asked for through the hook.
    EXPECT_EQ(asked, 0u);
    {
      // The range is valid this time and each request is refused, which separates lack of memory
      // from a bad range.
      qm::scoped_allocation_hook hook([](std::size_t) { return false; });
      EXPECT_EQ(read(0, 10, at("in"), block), qm::range_read_no_memory);
    }
  }
}

}  // namespace
