// Expansion of compress-format ("SZDD") files: round trips through the
// fixtures' encoder, hand-laid streams, hostile headers and bodies, and Debian's
// mscompress / msexpand as the reference both ways.
#include "converter/toolkit/lz_expand.h"

#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/converter/szdd_writer.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"
#include "toolkit_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

using bytes = std::vector<std::uint8_t>;
using test_support::szdd_compress;
using test_support::szdd_file;

bytes text_bytes(std::string_view s) { return bytes(s.begin(), s.end()); }

TEST(lz_expand, round_trips) {
  const std::vector<bytes> inputs = {
      {},
      {0x41},
      text_bytes("hello hello hello hello world\n"),
      bytes(5000, 0x20),  // nothing but the window's own fill
      test_support::mixed_bytes(100'000, 3),
      test_support::noise_bytes(10'000, 4),
  };
  for (const bytes& in : inputs) {
    SCOPED_TRACE(in.size());
    bytes out{1, 2, 3};
    ASSERT_EQ(qm::lz_expand(szdd_compress(in), out), qm::lz_ok);
    EXPECT_EQ(out, in);
  }
}

TEST(lz_expand, hand_laid_streams) {
  struct stream_case {
    const char* what;
    bytes body;
    std::uint32_t size;
    bytes expected;
  };
  auto tokens = [](auto&& lay) {
    test_support::lzss_token_writer w;
    lay(w);
    return w.bytes();
  };
  const stream_case cases[] = {
      // The window starts as blanks: a reference before anything was written reads them.
      {"match into the initial blanks", tokens([](auto& w) {
         w.literal('a');
         w.reference(0, 5);
         w.literal('b');
       }),
       7, text_bytes("a     b")},
      // First write at 4080: 'x' there, then a reference back to it that overlaps itself.
      {"overlapping reference", tokens([](auto& w) {
         w.literal('x');
         w.reference(4080, 18);
       }),
       19, bytes(19, 'x')},
      // Output stops at the stated size, also in the middle of a reference.
      {"stated size inside a reference", tokens([](auto& w) {
         w.literal('y');
         w.reference(4080, 18);
         w.literal('z');
       }),
       10, bytes(10, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes out;
    ASSERT_EQ(qm::lz_expand(szdd_file(c.size, c.body), out), qm::lz_ok);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(lz_expand, input_without_the_magic_passes_unchanged) {
  for (const bytes& in : {bytes{}, text_bytes("SZDD"), text_bytes("SZDD\x88\xF0\x27"), text_bytes("plain BMP data")}) {
    bytes out;
    EXPECT_EQ(qm::lz_expand(in, out), qm::lz_ok);
    EXPECT_EQ(out, in);
  }
}

TEST(lz_expand, hostile_inputs_fail_cleanly) {
  const bytes good = szdd_compress(test_support::mixed_bytes(3000, 9));
  struct hostile_case {
    const char* what;
    bytes file;
    int status;
  };
  bytes bad_method = good;
  bad_method[8] = 'B';
  bytes cut_mid_pair = szdd_file(11, [] {
    test_support::lzss_token_writer w;
    w.literal('a');
    w.reference(0, 10);
    const bytes& b = w.bytes();
    return bytes(b.begin(), b.end() - 1);  // without the reference's second byte
  }());
  const hostile_case cases[] = {
      {"header cut after the magic", bytes(good.begin(), good.begin() + 8), qm::lz_bad_header},
      {"header cut inside the size", bytes(good.begin(), good.begin() + 12), qm::lz_bad_header},
      {"method is not 'A'", bad_method, qm::lz_bad_header},
      {"4 GB stated on a tiny body",
       szdd_file(0xFFFFFFFFu, text_bytes("\xFF"
                                         "abcdefgh")),
       qm::lz_too_large},
      {"stated size past the body",
       szdd_file(100, text_bytes("\xFF"
                                 "abcdefgh")),
       qm::lz_truncated},
      {"cut mid-pair", cut_mid_pair, qm::lz_truncated},
      {"body cut short", bytes(good.begin(), good.end() - 5), qm::lz_truncated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes out{9};
    EXPECT_EQ(qm::lz_expand(c.file, out), c.status);
    // Nothing half-made is handed back, and nothing was sized by the header's claim.
    EXPECT_TRUE(out.empty() || c.status == qm::lz_ok);
    EXPECT_LT(out.capacity(), 1u << 20);
  }
}

class lz_expand_files : public scratch_test {};

TEST_F(lz_expand_files, file_to_file) {
  const bytes data = test_support::mixed_bytes(70'000, 5);
  test_support::write_file(at("a.bi_"), szdd_compress(data));
  EXPECT_EQ(qm::lz_expand_file(at("a.bi_"), at("a.bin")), qm::lz_ok);
  EXPECT_EQ(test_support::read_file(at("a.bin")), data);
  EXPECT_EQ(qm::lz_expand_file(at("missing"), at("b.bin")), qm::lz_no_input);
  // A damaged file leaves no output behind.
  bytes cut = szdd_compress(data);
  cut.resize(cut.size() / 2);
  test_support::write_file(at("c.bi_"), cut);
  EXPECT_EQ(qm::lz_expand_file(at("c.bi_"), at("c.bin")), qm::lz_truncated);
  EXPECT_FALSE(std::filesystem::exists(at("c.bin")));
}

// Debian's mscompress mangles inputs of a few bytes (its own msexpand then gives
// the same mangled bytes as we do); from 17 bytes on both ways give the original.
TEST_F(lz_expand_files, agrees_with_debian_mscompress_and_msexpand) {
  const std::string mscompress = test_support::find_tool("mscompress");
  const std::string msexpand = test_support::find_tool("msexpand");
  if (mscompress.empty() || msexpand.empty()) GTEST_SKIP() << "mscompress is not installed";
  auto expand_with_msexpand = [&](const std::filesystem::path& in) {
    const auto out = at("msexpanded");
    EXPECT_EQ(
        std::system(
            (msexpand + " < " + test_support::shell_quoted(in) + " > " + test_support::shell_quoted(out)).c_str()),
        0);
    return test_support::read_file(out);
  };
  for (std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{4113}, std::size_t{200'000}}) {
    SCOPED_TRACE(size);
    const bytes data = test_support::mixed_bytes(size, static_cast<std::uint32_t>(size) + 1);
    test_support::write_file(at("orig.dat"), data);
    std::filesystem::remove(at("orig.dat_"));
    // Theirs expanded by us.
    ASSERT_EQ(std::system((mscompress + " " + test_support::shell_quoted(at("orig.dat")) + " >/dev/null 2>&1").c_str()),
              0);
    bytes out;
    ASSERT_EQ(qm::lz_expand(test_support::read_file(at("orig.dat_")), out), qm::lz_ok);
    EXPECT_EQ(out, expand_with_msexpand(at("orig.dat_")));
    if (size >= 17) {
      EXPECT_EQ(out, data);
    }
    // Ours expanded by theirs.
    test_support::write_file(at("ours.da_"), szdd_compress(data));
    EXPECT_EQ(expand_with_msexpand(at("ours.da_")), data);
  }
}

}  // namespace
}  // namespace toolkit_test
