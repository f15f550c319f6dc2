// Hostile archives for every index-table worker: counts too large, ranges past
// the end, names without NUL or pointing outside the folder, truncated and
// scrambled indexes. None may crash, hang, write outside the output folder or
// reserve more than the file can hold; what can be extracted still is.
#include "converter/extractors/august_nsa_archives.h"
#include "converter/extractors/circus_archive.h"
#include "converter/extractors/gift_archive.h"
#include "converter/extractors/libido_archive.h"
#include "converter/extractors/patisserie_lst_archive.h"
#include "converter/extractors/ryokucha_archive.h"
#include "converter/extractors/unison_archives.h"
#include "converter/extractors/witch_archive.h"
#include "converter/extractors/xuse_archives.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/hostile_variants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

using format = hostile_format;

const std::vector<archive_entry>& members() {
  static const std::vector<archive_entry> m = {
      {"first.bin", pattern(300, 1)}, {"dir\\second.bin", pattern(20, 2)}, {"third.bin", pattern(1, 3)}};
  return m;
}
std::vector<bytes> plain_members() {
  std::vector<bytes> v;
  for (const auto& m : members()) v.push_back(m.bytes);
  return v;
}

const std::vector<format>& formats() {
  using namespace test_support;
  static const std::vector<format> f = {
      {"gift", "a.pak", [] { return gift_pak(members()); }, qm::extract_gift_gamedata},
      {"unison bgm", "a.vct", [] { return unison_shift_vct(members(), false); }, qm::extract_unison_shift_bgm_se},
      {"unison voice", "a.vct", [] { return unison_shift_vct(members(), true); }, qm::extract_unison_shift_voice},
      {"circus", "a.dat", [] { return circus_voice_dat(members(), 36); },
       as_command(qm::extract_circus_voice_pack, 40103)},
      {"witch", "a.arc", [] { return witch_arc(members()); }, qm::extract_milkyway_witch_archive},
      {"libido", "a.bid", [] { return libido_bid(members()); }, qm::extract_libido_cg_pack},
      {"august", "a.nsa", [] { return august_nsa(members(), false); }, qm::extract_august_nsa},
      {"hanihani", "a.nsa", [] { return august_nsa(members(), true); }, qm::extract_hanihani_nsa},
      {"ryokucha", "a.uni", [] { return ryokucha_uni(members()); }, qm::extract_ryokucha_uni},
      {"xuse cg", "a.aif", [] { return xuse_aif(plain_members()); }, qm::extract_xuse_cg_archive},
      {"xuse voice", "BV01", [] { return xuse_sound(plain_members()); }, qm::extract_xuse_voice_se_archive},
      {"xuse music", "bgm0000.dat", [] { return xuse_sound(plain_members()); }, qm::extract_xuse_music_archive},
  };
  return f;
}

// Every short cut of the sample, longer cuts at a stride, and single bytes of the index
// overwritten with 0xFF: each run must end, stay inside the output folder and never
// write more than the file holds.
class hostile_format : public archive_test, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(hostile_format, truncated_and_scrambled_indexes) {
  const format& f = formats()[GetParam()];
  SCOPED_TRACE(f.label);
  const bytes sample = f.sample();
  for (const auto& v : test_support::hostile_variants(sample, {.fine_cuts = 48, .cut_stride = 41, .scramble_to = 96})) {
    auto input = write(f.file, v);
    const int r = f.run(ui_, {.input = input, .output = output()});
    EXPECT_TRUE(r == 0 || r == 1);
    for (const auto& [name, b] : outputs()) EXPECT_LE(b.size(), v.size()) << name;
  }
  expect_nothing_outside({f.file});
}

INSTANTIATE_TEST_SUITE_P(every_format, hostile_format, ::testing::Range<std::size_t>(0, 12), [](const auto& info) {
  std::string n = formats()[info.param].label;
  for (char& c : n)
    if (c == ' ') c = '_';
  return n;
});

// Counts far beyond what the file holds: refused before anything is reserved.
TEST(plain_index_readers, impossible_counts_refused) {
  using namespace test_support;
  struct count_case {
    const char* label;
    bytes data;
    std::function<void(qm::byte_reader)> read;
  };
  const count_case cases[] = {
      {"gift", byte_writer().fill(56).le32(0xFFFFFFFF).fill(4).take(), [](auto r) { qm::read_gift_index(r); }},
      {"unison", byte_writer().fill(4).le32(0xFFFFFFFF).fill(40).take(),
       [](auto r) { qm::read_unison_shift_index(r, qm::unison_archives_format::unison_shift_bgm_se); }},
      {"circus", byte_writer().le32(0x7FFFFFFF).fill(40).take(), [](auto r) { qm::read_circus_voice_index(r, 48); }},
      {"august", byte_writer().be32(0xFFFFFFFF).be32(0).fill(30).take(),
       [](auto r) { qm::read_august_index(r, qm::august_nsa_archives_format::august_hanihani); }},
      {"ryokucha", byte_writer().fill(12).le32(0xFFFFFFFF).fill(300).take(),
       [](auto r) { qm::read_ryokucha_index(r); }},
      {"xuse cg", byte_writer().fill(4).le32(0xFFFFFFE0).fill(40).take(), [](auto r) { qm::read_xuse_cg_index(r); }},
      {"libido base", byte_writer().le32(0xFFFFFFFF).fill(40).take(), [](auto r) { qm::read_libido_index(r); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(c.read(qm::byte_reader(c.data)), qm::format_error);
  }
}

// Members whose names leave the folder are skipped with a message; the rest come out.
TEST_F(archive_test, names_outside_the_folder_skipped) {
  const std::vector<archive_entry> hostile = {
      {"..\\up.bin", pattern(5, 1)},       {"C:\\drive.bin", pattern(5, 2)}, {"\\root.bin", pattern(5, 3)},
      {"a\\..\\..\\b.bin", pattern(5, 4)}, {"ok.bin", pattern(6, 5)},        {"", pattern(2, 6)},
  };
  auto pak = write("a.pak", test_support::gift_pak(hostile));
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = pak, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"ok.bin", pattern(6, 5)}}));
  expect_nothing_outside({"a.pak"});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_NE(ui_.boxes[0].text.find("..\\up.bin"), std::string::npos);
}

// A name filling its whole field has no NUL: the field is the name.
TEST_F(archive_test, name_without_nul_is_the_whole_field) {
  const std::string long_name = std::string(44, 'n') + ".bin";  // 48 bytes
  auto pak = write("a.pak", test_support::gift_pak({{long_name, pattern(3)}}));
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = pak, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{long_name, pattern(3)}}));
}

// A member past the end is written as far as the file goes and reported, never padded;
// one that starts past the end is reported and not written.
TEST_F(archive_test, members_past_the_end) {
  auto pak =
      test_support::gift_pak({{"whole.bin", pattern(10, 1)}, {"cut.bin", pattern(50, 2)}, {"out.bin", pattern(4, 3)}});
  const std::size_t data = 4 * 64;
  test_support::byte_writer w;
  w.bytes(pak);
  w.patch_le32(2 * 64 + 56, 5000);        // cut.bin: 5,000 bytes claimed
  w.patch_le32(3 * 64 + 52, 0x10000000);  // out.bin: starts far beyond the end
  auto input = write("a.pak", w.take());
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, {.input = input, .output = output()}), 1);
  const bytes all = test_support::read_file(input);
  EXPECT_EQ(outputs(),
            (file_map{{"whole.bin", pattern(10, 1)}, {"cut.bin", slice(all, data + 10, all.size() - data - 10)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("cut.bin"), std::string::npos);
  EXPECT_NE(ui_.boxes[0].text.find("out.bin"), std::string::npos);
}

// Walks that wait for a terminator end with the data.
TEST(plain_index_readers, walks_end_with_the_data) {
  using namespace test_support;
  // Xuse sound without its closing entry: the entries read count, less the last.
  auto sound = xuse_sound({pattern(4, 1), pattern(4, 2), pattern(4, 3)});
  bytes no_end = slice(sound, 0, 3 * 16);
  EXPECT_EQ(qm::read_xuse_sound_index(qm::byte_reader(no_end)).size(), 2u);
  // Witch with no closing entry and a name that never ends.
  bytes witch = byte_writer().fill(16).fill(40).text("abcdefgh").take();
  EXPECT_TRUE(qm::read_witch_index(qm::byte_reader(witch)).empty());
  // Patisserie: more names than records.
  auto pair = patisserie_lst_bin({{"a", pattern(5)}, {"b", pattern(6)}});
  EXPECT_EQ(qm::read_patisserie_records(qm::byte_reader(pair.bin), 10).size(), 2u);
  // LIBIDO whose base lies beyond its last whole entry.
  bytes bid = byte_writer().le32(1000).fill(4).fill(24 * 2 + 5).take();
  bid.resize(1000);
  EXPECT_LE(qm::read_libido_index(qm::byte_reader(bid)).size(), (1000u - 8) / 24);
}

}  // namespace
}  // namespace plain_archive_test
