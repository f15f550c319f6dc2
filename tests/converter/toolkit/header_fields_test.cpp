/*
 * Checks two toolkit helpers: one lays a 32-bit value out as four header bytes, the other fills a
 * table with empty strings or leaves it empty. The byte rows run through the direct function and
 * through the copy into a larger record, so both must agree. Allocation failure is simulated by a
 * scoped hook that answers true to permit a request.
 */
#include "converter/toolkit/header_fields.h"

#include "converter/toolkit/allocation.h"
#include "converter/toolkit/name_slots.h"

#include <gtest/gtest.h>

namespace {
using four = std::array<std::uint8_t, 4>;

TEST(header_fields, int_to_header_bytes_in_both_modes) {
  struct row {
    std::uint32_t value;
    unsigned mode;
    four expected;
  };
  // Mode 4 puts the low byte first but skips zero bytes at the low end: 0x12340000 gives 34 12 00
  // 00, while the zero inside 0x00120034 stays. Mode 8 is plain high byte first.
  const row rows[] = {
      {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}},
      {0x12345678, 8, {0x12, 0x34, 0x56, 0x78}},
      {0x1234, 4, {0x34, 0x12, 0, 0}},
      {0x1234, 8, {0, 0, 0x12, 0x34}},
      {0x12340000, 4, {0x34, 0x12, 0, 0}},
      {0x00010000, 4, {0x01, 0, 0, 0}},
      {0x12000000, 4, {0x12, 0, 0, 0}},
      {0x00120034, 4, {0x34, 0, 0x12, 0}},
      {0, 4, {0, 0, 0, 0}},
      {0, 8, {0, 0, 0, 0}},
      {0x12345678, 12, {0x12, 0x34, 0x56, 0x78}},  // 8 wins
      {0x12345678, 0, {0, 0, 0, 0}},
      {0x12345678, 1, {0, 0, 0, 0}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(qm::int_to_header_bytes(r.value, r.mode), r.expected) << std::hex << r.value << " mode " << r.mode;
    std::array<std::uint8_t, 10> record;
    record.fill(0xEE);
    qm::copy_header_bytes(record, r.value, r.mode);
    EXPECT_TRUE(std::equal(r.expected.begin(), r.expected.end(), record.begin()));
    // Eight bytes are written, the value's four and four zeros, so the 0xEE at 8 and 9 must
    // survive.
    EXPECT_EQ((std::array<std::uint8_t, 6>{record[4], record[5], record[6], record[7], record[8], record[9]}),
              (std::array<std::uint8_t, 6>{0, 0, 0, 0, 0xEE, 0xEE}));
  }
  std::array<std::uint8_t, 7> short_record{};
  EXPECT_THROW(qm::copy_header_bytes(short_record, 1, 8), std::out_of_range);
}

TEST(name_slots, all_or_none) {
  qm::name_slot_table table;
  EXPECT_TRUE(qm::alloc_name_slots(table, 0, 260));
  EXPECT_TRUE(table.empty());
  ASSERT_TRUE(qm::alloc_name_slots(table, 50, 260));
  ASSERT_EQ(table.size(), 50u);
  EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](const std::string& s) { return s.empty(); }));
  int n = 0;
  {
    // The 30th request is refused, and the 50 slots of the earlier call must be gone too.
    qm::scoped_allocation_hook hook([&](std::size_t) { return ++n < 30; });
    EXPECT_FALSE(qm::alloc_name_slots(table, 50, 260));
  }
  EXPECT_TRUE(table.empty());
  ASSERT_TRUE(qm::alloc_name_slots(table, 3, 127));
  qm::free_name_slots(table);
  EXPECT_TRUE(table.empty());
}

}  // namespace
