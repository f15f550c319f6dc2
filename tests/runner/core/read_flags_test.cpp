#include "runner/core/read_flags.h"

#include "runner/core/xml.h"
#include "tests/support/runner/xml_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace vespra {
namespace {

using test_support::xml_builder;

std::set<std::int32_t> set_bits(const read_flag_store& store, std::int32_t index) {
  std::set<std::int32_t> bits;
  for (std::int32_t n = 0; n <= max_flagged_message; ++n)
    if (store.test(index, n)) bits.insert(n);
  return bits;
}

std::string saved_text(const read_flag_store& store, const char* name) {
  xml doc;
  EXPECT_TRUE(store.save(doc));
  return doc.values[name].to_string().str();
}

xml flag_document(const char* name, const char* text) {
  xml doc;
  doc.kind = "readflag";
  doc.values[name] = script_value::from_string(text);
  return doc;
}

TEST(read_flag_store, saved_runs) {
  struct row {
    std::set<std::int32_t> bits;
    std::string text;
  };
  const row rows[] = {
      {{1, 3, 4, 5, 6, 7, 12}, "1,3-7,12"}, {{3, 4}, "3-4"},      {{0}, "0"}, {{7, 8}, "7-8"}, {{}, ""},
      {{9998, 9999}, "9998-9999"},          {{0, 2, 4}, "0,2,4"},
  };
  for (const row& r : rows) {
    read_flag_store store;
    std::int32_t i = store.index_for("mes.txt");
    store.reserve(i, 16);
    for (std::int32_t n : r.bits) store.set(i, n, true);
    EXPECT_EQ(saved_text(store, "mes.txt"), r.text);
  }
}

TEST(read_flag_store, loaded_texts) {
  struct row {
    const char* text;
    std::set<std::int32_t> bits;
    std::uint32_t bytes;
  };
  const row rows[] = {
      {"1,3-7,12", {1, 3, 4, 5, 6, 7, 12}, 2},
      {"7-3", {}, 1},
      {"5-x", {5}, 1},
      {"", {}, 1},
      {"0", {0}, 1},
      {"20000", {9999}, 1250},
      {"99999999999999", {9999}, 1250},
      {"9997-20000", {9997, 9998, 9999}, 1250},
      {"a1b2", {1, 2}, 1},
      {"-5", {5}, 1},
      {"5--7", {5, 7}, 1},
      {"3 - 4", {3, 4}, 1},
      {"8-", {8}, 2},
  };
  for (const row& r : rows) {
    read_flag_store store;
    ASSERT_TRUE(store.load(flag_document("m.txt", r.text))) << r.text;
    std::int32_t i = store.index_of("m.txt");
    ASSERT_GE(i, 0) << r.text;
    EXPECT_EQ(set_bits(store, i), r.bits) << r.text;
    ASSERT_NE(store.flags_of(i), nullptr) << r.text;
    EXPECT_EQ(store.flags_of(i)->size(), r.bytes) << r.text;
  }
}

TEST(read_flag_store, texts_survive_a_round_trip_through_the_file_form) {
  read_flag_store store;
  xml doc;
  doc.kind = "readflag";
  doc.values["a.txt"] = script_value::from_string("1,3-7,12");
  doc.values["b.txt"] = script_value::from_string("");
  doc.values["c\x95\x5C.txt"] = script_value::from_string("0,9999");
  ASSERT_TRUE(store.load(doc));

  xml saved;
  ASSERT_TRUE(store.save(saved));
  EXPECT_EQ(saved.kind.view(), "readflag");
  EXPECT_EQ(saved.version.view(), "1.0");
  EXPECT_EQ(saved.values, doc.values);

  std::optional<xml> read = test_support::reread(saved);
  ASSERT_TRUE(read.has_value());
  read_flag_store again;
  ASSERT_TRUE(again.load(*read));
  EXPECT_EQ(set_bits(again, again.index_of("c\x95\x5C.txt")), (std::set<std::int32_t>{0, 9999}));
  EXPECT_EQ(saved_text(again, "a.txt"), "1,3-7,12");
}

TEST(read_flag_store, a_value_of_another_kind_is_read_as_text) {
  file_data f;
  f.assign_text(xml_builder::document("readflag")
                    .open("values")
                    .value("n.txt", "integer", "5")
                    .close("values")
                    .end_document()
                    .str());
  xml doc;
  ASSERT_TRUE(doc.load(f));
  read_flag_store store;
  ASSERT_TRUE(store.load(doc));
  EXPECT_EQ(set_bits(store, store.index_of("n.txt")), (std::set<std::int32_t>{5}));
}

TEST(read_flag_store, a_document_of_another_kind_changes_nothing) {
  read_flag_store store;
  std::int32_t i = store.index_for("kept.txt");
  store.set(i, 4, true);
  for (const char* kind : {"profile", "snapshot", "", "READFLAG"}) {
    xml doc = flag_document("other.txt", "1");
    doc.kind = kind;
    EXPECT_FALSE(store.load(doc)) << kind;
    EXPECT_EQ(store.index_of("kept.txt"), i);
    EXPECT_TRUE(store.test(i, 4));
    EXPECT_EQ(store.index_of("other.txt"), -1);
  }
}

TEST(read_flag_store, indexes_are_never_reused) {
  read_flag_store store;
  EXPECT_EQ(store.index_of("a.txt"), -1);
  EXPECT_EQ(store.index_for("a.txt"), 0);
  EXPECT_EQ(store.index_for("b.txt"), 1);
  EXPECT_EQ(store.index_for("a.txt"), 0);
  EXPECT_EQ(store.index_of("b.txt"), 1);
  EXPECT_EQ(store.next_index(), 2);

  store.clear();
  EXPECT_EQ(store.index_of("a.txt"), -1);
  EXPECT_EQ(store.next_index(), 2);
  ASSERT_TRUE(store.load(flag_document("a.txt", "1")));
  EXPECT_EQ(store.index_of("a.txt"), 2);
  EXPECT_TRUE(store.test(2, 1));
  EXPECT_FALSE(store.test(0, 1));
}

TEST(read_flag_store, bounds_of_reserve_test_and_set) {
  read_flag_store store;
  const std::int32_t i = store.index_for("m.txt");

  store.reserve(i, 10001);
  EXPECT_EQ(store.flags_of(i), nullptr);
  store.reserve(-1, 8);
  store.reserve(i, 0);
  ASSERT_NE(store.flags_of(i), nullptr);
  EXPECT_EQ(store.flags_of(i)->size(), 0u);
  store.reserve(i, 10000);
  EXPECT_EQ(store.flags_of(i)->size(), 1250u);
  store.reserve(i, 9);
  EXPECT_EQ(store.flags_of(i)->size(), 1250u);

  EXPECT_FALSE(store.set(i, 10000, true));
  EXPECT_FALSE(store.set(i, -1, true));
  EXPECT_FALSE(store.set(-1, 3, true));
  EXPECT_FALSE(store.test(i, 10000));
  EXPECT_FALSE(store.test(i, -1));
  EXPECT_FALSE(store.test(-1, 3));
  EXPECT_EQ(set_bits(store, i), std::set<std::int32_t>{});

  // set answers the bit's old state.
  EXPECT_FALSE(store.set(i, 9999, true));
  EXPECT_TRUE(store.set(i, 9999, true));
  EXPECT_TRUE(store.test(i, 9999));
  EXPECT_TRUE(store.set(i, 9999, false));
  EXPECT_FALSE(store.test(i, 9999));

  // A new file grows to the bit it needs.
  const std::int32_t j = store.index_for("new.txt");
  EXPECT_FALSE(store.test(j, 100));
  EXPECT_FALSE(store.set(j, 100, true));
  EXPECT_EQ(store.flags_of(j)->size(), 13u);
  store.reserve(j, 9);
  EXPECT_EQ(store.flags_of(j)->size(), 13u);
  store.reserve(j, 105);
  EXPECT_EQ(store.flags_of(j)->size(), 14u);
  // An index without a file name still holds bits, but only named files are saved.
  EXPECT_FALSE(store.set(77, 1, true));
  xml doc;
  ASSERT_TRUE(store.save(doc));
  EXPECT_EQ(doc.values.size(), 2u);
  EXPECT_EQ(doc.values["new.txt"].to_string().view(), "100");
}

}  // namespace
}  // namespace vespra
