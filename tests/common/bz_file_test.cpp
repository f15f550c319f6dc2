/*
 * Round-trips bytes through bz_open, bz_write, bz_read and bz_close, with a byte vector or a stdio
 * file behind the stream. The helpers compress and expand each run one complete open, transfer and
 * close, and the tests compare streams, decoded data and final results. The signature given to
 * bz_open has to match the one the stream starts with, or reading fails. Closing is part of
 * writing: the tests look at the output only after bz_close.
 */
#include "common/bz_file.h"

#include "tests/support/shared/mixed_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace common {
namespace {

using bytes = std::vector<std::uint8_t>;

// A signature other than bzip2's, as the compressor's containers carry.
constexpr std::string_view bnd_signature = "bnd";

// A channel over a byte vector: written bytes land in `out`, reads take from `in`.
class memory_channel : public byte_channel {
 public:
  // The piece argument caps how much one read delivers, so a test can feed the decoder in tiny
  // steps.
  memory_channel(bytes* out, bytes in = {}, std::size_t piece = 65536) : out_(out), in_(std::move(in)), piece_(piece) {}
  std::ptrdiff_t read(std::span<std::uint8_t> dest) override {
    // Once everything is consumed the middle term is 0, so read returns 0 and goes on doing so;
    // that is how the end of the input shows.
    std::size_t n = std::min({dest.size(), in_.size() - pos_, piece_});
    std::copy_n(in_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dest.begin());
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  // Channels made only for reading have a null out_, so this must not be called on them.
  bool write(std::span<const std::uint8_t> src) override {
    out_->insert(out_->end(), src.begin(), src.end());
    return true;
  }

 private:
  // Borrowed, not owned: the vector has to outlive the stream, because closing can still write to
  // it.
  bytes* out_;
  bytes in_;
  std::size_t pos_ = 0, piece_;
};

// The piece must be above 0 when there is data, or the loop below would not advance. Empty data
// makes no bz_write call at all, yet still has to give a complete stream.
bytes compress(const bytes& data, std::size_t piece, std::string_view sig = bnd_signature,
               std::string_view mode = "w") {
  bytes out;
  auto f = bz_open(std::make_unique<memory_channel>(&out), mode, sig);
  EXPECT_TRUE(f);
  for (std::size_t i = 0; i < data.size(); i += piece) {
    // The last piece is shorter when the size does not divide evenly: 300,000 bytes in pieces of
    // 65,536 end with one of 37,856.
    std::size_t n = std::min(piece, data.size() - i);
    EXPECT_EQ(bz_write(*f, data.data() + i, n), static_cast<std::ptrdiff_t>(n));
  }
  // The close must come before the return, as the rest of the stream reaches the vector by then.
  EXPECT_EQ(bz_close(std::move(f)), 0);
  return out;
}

// Reads the whole stream; `status` gets the last result (0 end, -1 damage).
bytes expand(const bytes& stream, std::string_view sig, std::ptrdiff_t* status = nullptr,
             std::size_t in_piece = 65536) {
  bytes out;
  auto f = bz_open(std::make_unique<memory_channel>(nullptr, stream, in_piece), "r", sig);
  EXPECT_TRUE(f);
  std::vector<std::uint8_t> buf(65536);
  std::ptrdiff_t n;
  while ((n = bz_read(*f, buf.data(), buf.size())) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  // The loop stops at the first result that is not positive, so this is either a clean end or an
  // error, never a byte count.
  if (status) *status = n;
  // The result of the close is not checked, since damaged streams come through here too.
  bz_close(std::move(f));
  return out;
}

TEST(bz_file, empty_written_stream_is_signature_digit_end_marker_and_zero_crc) {
  const bytes expected = {0x62, 0x6E, 0x64, 0x39, 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};
  EXPECT_EQ(compress({}, 1), expected);
  // Starts at a value that is neither end nor damage, so the 0 checked below has to come from the
  // read.
  std::ptrdiff_t status = 1;
  EXPECT_TRUE(expand(expected, bnd_signature, &status).empty());
  EXPECT_EQ(status, 0);
}

// Covers one byte per call, a size that divides the data into three, and one larger than the data,
// which makes a single write of 300,000.
TEST(bz_file, piece_size_does_not_change_the_stream) {
  const bytes data = test_support::mixed_bytes(300'000, 7);
  const bytes whole = compress(data, 65536);
  EXPECT_EQ(compress(data, 1), whole);
  EXPECT_EQ(compress(data, 100'000), whole);
  EXPECT_EQ(compress(data, 1'000'000), whole);
  // Guards the iterator four places in, which would be past the end of a shorter vector.
  ASSERT_GE(whole.size(), 4u);
  EXPECT_EQ(std::string(whole.begin(), whole.begin() + 4), "bnd9");
  EXPECT_EQ(expand(whole, bnd_signature), data);
  // Compressed input arriving a byte at a time decodes the same.
  EXPECT_EQ(expand(whole, bnd_signature, nullptr, 1), data);
}

TEST(bz_file, mode_text_picks_direction_and_block_size) {
  bytes out;
  auto f = bz_open(std::make_unique<memory_channel>(&out), "w5", bnd_signature);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->mode, 'w');
  EXPECT_EQ(f->level, 5);
  bz_close(std::move(f));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "bnd5");
  // An empty mode means reading. The channel has no input here and the open still succeeds, so a
  // missing header only shows at the first read.
  auto r = bz_open(std::make_unique<memory_channel>(&out), "", bnd_signature);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, 'r');
  EXPECT_EQ(r->level, 9);
  // Refusals: a block size digit of 0, and a signature of two characters instead of three.
  EXPECT_FALSE(bz_open(std::make_unique<memory_channel>(&out), "w0"));
  EXPECT_FALSE(bz_open(std::make_unique<memory_channel>(&out), "w", "BZ"));
}

TEST(bz_file, reads_come_in_full_pieces_until_the_end) {
  const bytes data = test_support::mixed_bytes(200'000, 3);
  const bytes stream = compress(data, 65536);
  auto f = bz_open(std::make_unique<memory_channel>(nullptr, stream), "r", bnd_signature);
  std::vector<std::uint8_t> buf(65536);
  std::vector<std::ptrdiff_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(bz_read(*f, buf.data(), buf.size()));
  // Three full reads give 196,608 bytes, which leaves 3,392 of the 200,000. The sixth call shows
  // that reading on after the end keeps returning 0.
  EXPECT_EQ(got, (std::vector<std::ptrdiff_t>{65536, 65536, 65536, 3392, 0, 0}));
  EXPECT_EQ(bz_close(std::move(f)), 0);
}

TEST(bz_file, bnd_stream_with_plain_signature_decodes_with_system_bzip2) {
  namespace fs = std::filesystem;
  const bytes data = test_support::mixed_bytes(150'000, 11);
  bytes stream = compress(data, 65536);
  // The checksums in bzip2 cover the data and not the signature, so swapping these three bytes
  // leaves a valid stream.
  std::copy_n("BZh", 3, stream.begin());
  const fs::path dir = fs::path(QM_BINARY_DIR) / "test-tmp" / "bz_system";
  fs::create_directories(dir);
  {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(dir / "s.bz2", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  const std::string cmd = "bzip2 -dc '" + (dir / "s.bz2").string() + "' > '" + (dir / "s").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "s", std::ios::binary);
  EXPECT_EQ(bytes(std::istreambuf_iterator<char>(in), {}), data);

  // And a stream of the system's bzip2 reads back through the plain signature.
  const std::string cmd2 = "bzip2 -9c '" + (dir / "s").string() + "' > '" + (dir / "t.bz2").string() + "'";
  ASSERT_EQ(std::system(cmd2.c_str()), 0);
  std::FILE* file = std::fopen((dir / "t.bz2").c_str(), "rb");
  ASSERT_TRUE(file);
  auto f = bz_open(file, "r");
  ASSERT_TRUE(f);
  bytes back;
  std::vector<std::uint8_t> buf(65536);
  std::ptrdiff_t n;
  while ((n = bz_read(*f, buf.data(), buf.size())) > 0) back.insert(back.end(), buf.begin(), buf.begin() + n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bz_close(std::move(f)), 0);
  EXPECT_EQ(back, data);
  // Reached only when no ASSERT above has failed; after such a failure the files stay on disk.
  fs::remove_all(dir);
}

TEST(bz_file, writing_to_a_full_device_is_reported) {
  // On Linux this device opens normally and fails writes for lack of space.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(full);
  auto f = bz_open(full, "w", bnd_signature);
  ASSERT_TRUE(f);
  const bytes data = test_support::noise_bytes(300'000);
  std::ptrdiff_t rc = 0;
  // A failed write only ends the loop. The data is smaller than a level 9 block and stdio buffers
  // as well, so the error may not appear before the close, which is where it is checked.
  for (std::size_t i = 0; i < data.size() && rc >= 0; i += 65536)
    rc = bz_write(*f, data.data() + i, std::min<std::size_t>(65536, data.size() - i));
  EXPECT_NE(bz_close(std::move(f)), 0);
}

// Damage never ends the process: what was decoded before it comes out, then -1.
TEST(bz_file, damaged_streams_report_an_error_after_the_good_bytes) {
  // A level 9 block holds about 900,000 bytes, so this much data spreads over several, and damage
  // near the end spares the first.
  const bytes data = test_support::mixed_bytes(2'000'000, 5);
  const bytes good = compress(data, 65536);
  struct damage {
    const char* name;
    bytes stream;
    std::string_view sig;
    bool some_data;  // the first block still decodes
  };
  bytes flipped = good;
  flipped[flipped.size() - 2000] ^= 0x40;  // inside the last block
  bytes cut(good.begin(), good.end() - 1000);
  bytes tail_gone(good.begin(), good.end() - 3);  // the combined CRC is cut
  std::vector<damage> cases = {
      {"flipped", flipped, bnd_signature, true},
      {"truncated", cut, bnd_signature, true},
      {"crc cut", tail_gone, bnd_signature, true},
      {"wrong signature", good, plain_bz_signature, false},
      {"empty", {}, bnd_signature, false},
      {"header only", bytes(good.begin(), good.begin() + 4), bnd_signature, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the value of a clean end, so an error has to be reported for the check to pass.
    std::ptrdiff_t status = 0;
    bytes out = expand(c.stream, c.sig, &status);
    EXPECT_EQ(status, -1);
    // bzip2 checks a block's CRC after handing out its bytes: only the blocks
    // before the damaged one are known good.
    EXPECT_LE(out.size(), data.size());
    if (c.some_data) {
      // ASSERT, because the comparison below reads 900,000 bytes from the output.
      ASSERT_GE(out.size(), 900'000u);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + 900'000, data.begin()));
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
}

}  // namespace
}  // namespace common
