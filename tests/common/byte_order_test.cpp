/*
 * Checks the little- and big-endian readers, writers and appenders against bytes written out by
 * hand. A table of widths and orders drives the main test through two helpers that pick the
 * function for a row, and separate tests cover signed types and appending to containers.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(byte_order, readers_of_memory) {
  // The leading 0xFF moves the word off the array's start and would spoil the result if a reader
  // began one byte early.
  const std::uint8_t m[] = {0xFF, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(common::read_le32(m + 1), 0x12345678u);  // unaligned
  EXPECT_EQ(common::read_be32(m + 1), 0x78563412u);
  EXPECT_EQ(common::read_u8(m), 0xFF);
}

// One value in each width and order, and the bytes it is in memory.
struct field_case {
  const char* name;
  int width;  // bytes
  bool big;
  // Held in 64 bits for every width; store_field narrows it, so it must fit the row's width.
  std::uint64_t value;
  bytes stored;
};

// The top bit rows catch sign extension: 0x80000001 widened through a signed type would compare as
// 0xFFFFFFFF80000001.
const field_case field_cases[] = {
    {"le16", 2, false, 0xBEEF, {0xEF, 0xBE}},
    {"le32", 4, false, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
    {"le64", 8, false, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
    {"be16", 2, true, 0xBEEF, {0xBE, 0xEF}},
    {"be32", 4, true, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
    {"be64", 8, true, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"le32 top bit", 4, false, 0x80000001, {0x01, 0, 0, 0x80}},
    {"be32 top bit", 4, true, 0x80000001, {0x80, 0, 0, 0x01}},
};

// Narrow results widen to 64 bits without a sign, so one comparison serves all rows. A width other
// than 2 or 4 is read as 8 bytes.
std::uint64_t read_field(const field_case& c, const std::uint8_t* p) {
  switch (c.width) {
    case 2:
      return c.big ? common::read_be16(p) : common::read_le16(p);
    case 4:
      return c.big ? common::read_be32(p) : common::read_le32(p);
    default:
      return c.big ? common::read_be64(p) : common::read_le64(p);
  }
}

void store_field(const field_case& c, std::uint8_t* p) {
  switch (c.width) {
    case 2:
      return c.big ? common::store_be16(p, static_cast<std::uint16_t>(c.value))
                   : common::store_le16(p, static_cast<std::uint16_t>(c.value));
    case 4:
      return c.big ? common::store_be32(p, static_cast<std::uint32_t>(c.value))
                   : common::store_le32(p, static_cast<std::uint32_t>(c.value));
    default:
      return c.big ? common::store_be64(p, c.value) : common::store_le64(p, c.value);
  }
}

TEST(byte_order, each_width_and_order_reads_and_stores_at_any_alignment) {
  for (const auto& c : field_cases) {
    for (std::size_t at = 0; at < 4; ++at) {
      // Filler surrounds the field, with two bytes behind it. For le16 at offset 1 the buffer is
      // A5 EF BE A5 A5.
      bytes memory(at + c.stored.size() + 2, 0xA5);
      std::copy(c.stored.begin(), c.stored.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
      EXPECT_EQ(read_field(c, memory.data() + at), c.value) << c.name << " at " << at;

      // Starts from the same filler, so comparing whole buffers also catches a store that writes
      // outside its field.
      bytes stored(at + c.stored.size() + 2, 0xA5);
      store_field(c, stored.data() + at);
      EXPECT_EQ(stored, memory) << c.name << " at " << at << ": the bytes around the field stay";
    }
  }
}

// The same bytes give different numbers by order and width: FE FF is 0xFFFE, or -2, in
// little-endian and 0xFEFF, or -257, in big-endian.
TEST(byte_order, signed_types_read_their_sign) {
  const std::uint8_t m[] = {0xFE, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(common::read_le<std::int16_t>(m), -2);
  EXPECT_EQ(common::read_be<std::int16_t>(m), -257);
  EXPECT_EQ(common::read_le<std::int32_t>(m), -16777218);
  std::uint8_t out[2] = {};
  common::store_le<std::int16_t>(out, -2);
  EXPECT_EQ(out[0], 0xFE);
  EXPECT_EQ(out[1], 0xFF);
}

// Both containers start non-empty to show that earlier content stays in front. The values are
// chosen so that low byte first yields 1 to 14 in sequence.
TEST(byte_order, appending_grows_vectors_and_strings_alike) {
  bytes v = {0xAA};
  common::append_le16(v, 0x0201);
  common::append_le32(v, 0x06050403);
  common::append_le64(v, 0x0E0D0C0B0A090807);
  EXPECT_EQ(v, (bytes{0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

  std::string s = "RIFF";
  common::append_le32(s, 0x44332211);
  EXPECT_EQ(s, std::string("RIFF\x11\x22\x33\x44"));
}

}  // namespace
