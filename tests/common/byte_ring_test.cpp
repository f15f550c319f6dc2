#include "common/byte_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace common {
namespace {

TEST(byte_ring, fresh_ring_is_empty_until_marked_ended) {
  auto ring = create_byte_ring(65536);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring_get_byte(*ring), ring_empty);
  ring_mark_end(*ring);
  EXPECT_EQ(ring_get_byte(*ring), ring_ended);
  EXPECT_FALSE(create_byte_ring(0));
}

TEST(byte_ring, full_ring_refuses_a_byte_and_keeps_its_contents) {
  auto ring = create_byte_ring(65536);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(ring_put_byte(i & 0xFF, *ring), i & 0xFF);
  EXPECT_EQ(ring_put_byte(7, *ring), ring_empty);
  EXPECT_EQ(ring->count, 65536);
  EXPECT_EQ(ring->write, 0);
  EXPECT_EQ(ring_get_byte(*ring), 0);
  EXPECT_EQ(ring_get_byte(*ring), 1);
  EXPECT_EQ(ring_unget_byte(1, *ring), 1);
  EXPECT_EQ(ring_get_byte(*ring), 1);
}

TEST(byte_ring, short_block_waits_for_the_end_flag) {
  auto ring = create_byte_ring(16);
  const std::uint8_t four[] = {1, 2, 3, 4};
  ASSERT_EQ(ring_write_block(*ring, four, 4), 4);
  std::uint8_t out[10] = {};
  EXPECT_EQ(ring_read_block(*ring, out, 10), ring_empty);
  EXPECT_EQ(ring->count, 4);
  ring_mark_end(*ring);
  EXPECT_EQ(ring_read_block(*ring, out, 10), 4);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), std::vector<std::uint8_t>(four, four + 4));
  EXPECT_EQ(ring_get_byte(*ring), ring_ended);
}

// Blocks that fit, fill exactly, wrap around the end of the storage, or overflow.
TEST(byte_ring, block_writes_fit_wrap_and_refuse) {
  struct step {
    int write, read;
    int expect_write;
  };
  const step steps[] = {
      {10, 0, 10},          // fits
      {6, 12, 6},           // fills to 16 exactly; then take 12 (read position 12)
      {13, 0, ring_empty},  // 4 held + 13 > 16: nothing stored
      {9, 13, 9},           // take 13 across the end of the storage: 4 from the end, 9 from the start
      {10, 10, 10},         // store across the end: 7 to the end, 3 from the start
  };
  auto ring = create_byte_ring(16);
  std::vector<std::uint8_t> model;  // what the ring should hold, oldest first
  std::uint8_t next = 0;
  for (const auto& s : steps) {
    std::vector<std::uint8_t> src(s.write);
    for (auto& b : src) b = next++;
    int rc = ring_write_block(*ring, src.data(), s.write);
    ASSERT_EQ(rc, s.expect_write);
    if (rc > 0)
      model.insert(model.end(), src.begin(), src.end());
    else
      next = static_cast<std::uint8_t>(next - s.write);
    ASSERT_EQ(ring->count, static_cast<int>(model.size()));
    if (s.read) {
      std::vector<std::uint8_t> out(s.read);
      ASSERT_EQ(ring_read_block(*ring, out.data(), s.read), s.read);
      EXPECT_EQ(out, std::vector<std::uint8_t>(model.begin(), model.begin() + s.read));
      model.erase(model.begin(), model.begin() + s.read);
    }
  }
  EXPECT_EQ(ring->count, 0);
  EXPECT_EQ(ring->read, ring->write);
}

TEST(byte_ring, unget_wraps_before_position_zero) {
  auto ring = create_byte_ring(4);
  const std::uint8_t bytes[] = {9, 8, 7, 6};
  ring_write_block(*ring, bytes, 4);
  std::uint8_t out[4];
  ring_read_block(*ring, out, 4);  // read position back at 0
  ring_put_byte(5, *ring);
  EXPECT_EQ(ring_get_byte(*ring), 5);
  EXPECT_EQ(ring->read, 1);
  ring_unget_byte(5, *ring);
  EXPECT_EQ(ring->read, 0);
  ring_unget_byte(6, *ring);
  EXPECT_EQ(ring->read, 3);
  EXPECT_EQ(ring_get_byte(*ring), 6);
  EXPECT_EQ(ring_get_byte(*ring), 5);
}

}  // namespace
}  // namespace common
