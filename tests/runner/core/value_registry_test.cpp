/*
 * Checks the mapping between value names and numeric ids in both directions, first over the
 * registered table and then over chosen edge cases. An unknown name resolves to id 0 and an id
 * without a name gives an empty text, so 0 works as "no value". Each test builds its own
 * value_registry and shares no state with the others.
 */
#include "runner/core/value_registry.h"

#include <gtest/gtest.h>

#include <set>

namespace vespra {
namespace {

TEST(value_registry, every_registered_name_round_trips) {
  value_registry r;
  std::set<value_id> seen;
  for (const value_name& n : registered_value_names()) {
    EXPECT_EQ(r.name_to_id(n.name), n.id) << n.name;
    EXPECT_EQ(r.id_to_name(n.id).view(), n.name) << n.id;
    EXPECT_TRUE(is_system_id(n.id)) << n.name;
    // insert reports false for an id already in the set, which catches two names sharing one id.
    EXPECT_TRUE(seen.insert(n.id).second) << "id registered twice: " << n.id;
  }
  // The count is pinned, so adding or removing a registered name means changing this number too.
  EXPECT_EQ(registered_value_names().size(), 115u);
  EXPECT_EQ(r.name_to_id("system_mode"), 20000);
  EXPECT_EQ(r.name_to_id("cd_drive"), 33010);
  EXPECT_EQ(r.id_to_name(ids::stack_info + 19).view(), "stack_info19");
}

struct name_case {
  const char* name;
  value_id id;
  const char* back;  // id_to_name of the id
};

// Lookup is not a strict inverse. After "@", digits are read up to the first other character, and
// of letters just the first counts, in either case: "@zebra" is 10001 + 25 = 10026 and comes back
// as "@Z".
TEST(value_registry, variables_groups_and_unknown_names) {
  value_registry r;
  const name_case cases[] = {
      {"@12", 12, "@12"},
      {"@1", 1, "@1"},
      {"@9999", 9999, "@9999"},
      {"@0", 0, ""},
      {"@10000", 10000, ""},
      {"@12345", 12345, ""},
      {"@20000", 20000, "system_mode"},
      {"@4294967297", INT32_MAX, ""},  // saturates; never wraps to @1
      {"@12abc", 12, "@12"},
      {"@a", 10001, "@A"},
      {"@Z", 10026, "@Z"},
      {"@zebra", 10026, "@Z"},
      {"@", 0, ""},
      {"@_x", 0, ""},
      {"sel_info15", 22115, "sel_info15"},
      {"stack_info999", 26999, "stack_info999"},
      {"stack_info1000", 0, ""},
      {"image_info100", 0, ""},
      {"image_info07", 23007, "image_info7"},
      {"image_info7x", 23007, "image_info7"},
      {"meswin_info42", 31142, "meswin_info42"},
      {"message_text99", 21299, "message_text99"},
      {"System_Mode", 0, ""},
      {"unknown", 0, ""},
      {"unknown5", 0, ""},
      {"5", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.name_to_id(c.name), c.id) << c.name;
    EXPECT_EQ(r.id_to_name(c.id).view(), c.back) << c.name;
  }
}

TEST(value_registry, ids_without_names) {
  value_registry r;
  for (value_id id : {0, -1, 10000, 10027, 19999, 24500, 30002, 99999}) EXPECT_TRUE(r.id_to_name(id).empty()) << id;
  // Steps of 1111 sample 1, 1112 and so on up to 8889; the table above covers 9999.
  for (value_id id = 1; id <= 9999; id += 1111) EXPECT_EQ(r.name_to_id(r.id_to_name(id)), id);
  for (value_id id = first_letter_id; id <= last_letter_id; ++id) EXPECT_EQ(r.name_to_id(r.id_to_name(id)), id);
  EXPECT_FALSE(is_system_id(19999));
  EXPECT_TRUE(is_system_id(20000));
}

}  // namespace
}  // namespace vespra
