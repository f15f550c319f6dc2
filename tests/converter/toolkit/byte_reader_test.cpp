/*
 * Exercises the bounds-checked binary reader, first against a writer that produces known bytes,
 * then with reads that leave the data, and last over files on disk. Reading in memory reports an
 * overrun by throwing a format error. Opening a file or fetching a range of one instead gives an
 * empty result on failure.
 */
#include "converter/toolkit/byte_reader.h"

#include "tests/converter/toolkit/toolkit_fixture.h"
#include "tests/support/shared/byte_writer.h"

#include <gtest/gtest.h>

namespace {
using bytes = std::vector<std::uint8_t>;
using test_support::byte_writer;

TEST(byte_reader, reads_what_the_writer_wrote) {
  byte_writer w;
  w.u8(0xAB)
      .le16(0x1234)
      .le32(0xDEADBEEF)
      .le64(0x0102030405060708ull)
      .be16(0x1234)
      .be32(0xCAFEBABE)
      .be64(0x1122334455667788ull);
  // One name is shorter than its 8-byte field and one fills it with no room for a NUL; both must
  // read back without padding. The final zero is a placeholder for the patch.
  w.fixed_name("name", 8).zname("zero").fixed_name("exactly8", 8).le32(0);
  w.patch_le32(w.size() - 4, 77);
  qm::byte_reader r(w.data());
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.le16(), 0x1234);
  EXPECT_EQ(r.le32(), 0xDEADBEEFu);
  EXPECT_EQ(r.le64(), 0x0102030405060708ull);
  EXPECT_EQ(r.be16(), 0x1234);
  EXPECT_EQ(r.be32(), 0xCAFEBABEu);
  EXPECT_EQ(r.be64(), 0x1122334455667788ull);
  EXPECT_EQ(r.fixed_name(8), "name");
  EXPECT_EQ(r.name_to_zero(260), "zero");
  EXPECT_EQ(r.fixed_name(8), "exactly8");
  EXPECT_EQ(r.le<std::int32_t>(), 77);
  // Holds only if the reads consumed exactly what was written, so a wrong field width shows up
  // here too.
  EXPECT_TRUE(r.at_end());
}

TEST(byte_reader, every_overrun_throws_a_format_error) {
  const bytes data = {1, 2, 3, 'a', 'b', 'c'};
  struct row {
    const char* name;
    std::function<void(qm::byte_reader&)> act;
  };
  // The seeks and skips that come before the last call of a row stay within the six bytes, so the
  // throw comes from that last call. With an offset of 1 and a length of SIZE_MAX the sum wraps to
  // 0, which a plain check of offset plus length would accept.
  const row rows[] = {
      {"le32 at 3 of 6", [](auto& r) { r.seek(3), r.le32(); }},
      {"be64", [](auto& r) { r.be64(); }},
      {"seek past the end", [](auto& r) { r.seek(7); }},
      {"skip past the end", [](auto& r) { r.skip(5), r.skip(2); }},
      {"bytes", [](auto& r) { r.bytes(7); }},
      {"fixed name wider than the rest", [](auto& r) { r.seek(3), r.fixed_name(4); }},
      {"name without its NUL", [](auto& r) { r.seek(3), r.name_to_zero(100); }},
      {"name longer than its cap", [](auto& r) { r.name_to_zero(2); }},
      {"sub range", [](auto& r) { r.sub(4, 3); }},
      {"sub range overflowing", [](auto& r) { r.sub(1, SIZE_MAX); }},
  };
  for (const auto& row : rows) {
    // Each row gets its own reader, since the one before has moved or thrown midway.
    qm::byte_reader r(data);
    EXPECT_THROW(row.act(r), qm::format_error) << row.name;
  }
  qm::byte_reader r(data);
  r.seek(6);
  EXPECT_EQ(r.remaining(), 0u);
  // An empty range at the very end is valid. The next check would wrap to 0 in 32-bit arithmetic.
  EXPECT_TRUE(r.holds(6, 0));
  EXPECT_FALSE(r.holds(0xFFFFFFFFull, 1));
  EXPECT_EQ(r.sub(3, 3).fixed_name(3), "abc");
}

TEST(byte_reader, a_name_may_fill_its_cap_exactly) {
  const bytes data = {'a', 'b', 'c', 0, 'd'};
  qm::byte_reader r(data);
  // The cap counts characters without the NUL, yet the NUL is consumed, which leaves the position
  // at 4.
  EXPECT_EQ(r.name_to_zero(3), "abc");
  EXPECT_EQ(r.position(), 4u);
}

class file_bytes_test : public toolkit_test::scratch_test {};

TEST_F(file_bytes_test, over_a_file_and_a_range_of_it) {
  byte_writer w;
  w.text("HEAD").le32(3).fill(10, 0x55);
  // Flips bytes from offset 8 on, so the tag and number stay readable and 0x55 becomes 0xAA.
  w.xor_with(0xFF, 8);
  w.save(at("archive"));
  auto f = qm::file_bytes::open(at("archive"));
  ASSERT_TRUE(f);
  auto r = f->reader();
  EXPECT_EQ(r.fixed_name(4), "HEAD");
  EXPECT_EQ(r.le32(), 3u);
  EXPECT_EQ(r.u8(), 0xAA);
  auto moved = std::move(*f);
  EXPECT_EQ(moved.size(), 18u);
  EXPECT_FALSE(qm::file_bytes::open(at("missing")));
  EXPECT_FALSE(qm::file_bytes::open(dir_));
  test_support::write_file(at("empty"), bytes{});
  // An empty file opens normally; only the first read fails.
  auto e = qm::file_bytes::open(at("empty"));
  ASSERT_TRUE(e);
  EXPECT_THROW(e->reader().u8(), qm::format_error);

  EXPECT_EQ(qm::read_file_range(at("archive"), 4, 4), (bytes{3, 0, 0, 0}));
  // The file has 4 + 4 + 10 = 18 bytes, and this range would end at 19. It is refused whole, not
  // shortened.
  EXPECT_FALSE(qm::read_file_range(at("archive"), 10, 9));
  EXPECT_FALSE(qm::read_file_range(at("archive"), 0xFFFFFFFFFFull, 1));
}

}  // namespace
