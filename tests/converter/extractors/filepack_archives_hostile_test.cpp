// Hostile FilePack and LIB archives: cut and scrambled indexes, counts and
// ranges that do not fit, names that leave the folder or fill their field.
// None may crash, hang, write outside the output folder or more than the file
// holds; what can be extracted still is.
#include "converter/extractors/filepack_archives.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/filepack_archive_writers.h"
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
      {"a.pga", pattern(40, 1)}, {"dir\\b.chr", pattern(30, 2)}, {"c.bin", pattern(300, 3)}, {"d.pga", pattern(5, 4)}};
  return m;
}

const std::vector<format>& formats() {
  using namespace test_support;
  static const std::vector<format> f = {
      {"filepack", "a.pak", [] { return filepack_pak(members()); }, as_command(qm::extract_palette_filepack, 155)},
      {"libpack_copy", "a.lib", [] { return lib_archive(members(), qm::filepack_archives_format::libpack_layout); },
       as_command(qm::extract_palette_libpack, 40193)},
      {"libpack_png", "a.lib", [] { return lib_archive(members(), qm::filepack_archives_format::libpack_layout); },
       as_command(qm::extract_palette_libpack, 40194)},
      {"light", "a.lib", [] { return lib_archive(members(), qm::filepack_archives_format::light_lib_layout); },
       qm::extract_light_lib_archive},
  };
  return f;
}

class hostile_filepack : public archive_test, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(hostile_filepack, truncated_and_scrambled_indexes) {
  const format& f = formats()[GetParam()];
  const bytes sample = f.sample();
  for (const auto& v : test_support::hostile_variants(sample, {.scramble_from = 8, .scramble_to = 220})) {
    auto input = write(f.file, v);
    const int r = f.run(ui_, {.input = input, .output = output()});
    EXPECT_TRUE(r == 0 || r == 1);
    // A restored PNG head adds at most 16 bytes to what the member holds.
    for (const auto& [name, b] : outputs()) EXPECT_LE(b.size(), v.size() + 16) << name;
  }
  expect_nothing_outside({f.file});
}

INSTANTIATE_TEST_SUITE_P(every_format, hostile_filepack, ::testing::Range<std::size_t>(0, 4),
                         [](const auto& info) { return std::string(formats()[info.param].label); });

// Ranges that wrap 32 bits or start past the end, and names that leave the
// folder: those members are listed, the others written from the file's bytes.
TEST_F(archive_test, filepack_hostile_entries) {
  const std::string full(32, 'f');
  bytes pak = test_support::filepack_pak({{"..\\up.bin", pattern(5, 1)},
                                          {"ok.bin", pattern(6, 2)},
                                          {"wrap.bin", pattern(7, 3)},
                                          {full, pattern(8, 4)},
                                          {"C:\\x.bin", pattern(3, 5)}});
  // Entry 2: offset 0xFFFFFFF0 and size 0x20 wrap past 2^32.
  test_support::byte_writer w;
  for (auto b : pak) w.u8(b);
  w.patch_le32(12 + 2 * 40 + 32, 0x20);
  w.patch_le32(12 + 2 * 40 + 36, 0xFFFFFFF0);
  auto input = write("a.pak", w.take());
  EXPECT_EQ(qm::extract_palette_filepack(ui_, {.id = 155, .input = input, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"ok.bin", pattern(6, 2)}, {full, pattern(8, 4)}}));
  expect_nothing_outside({"a.pak"});
  ASSERT_FALSE(ui_.boxes.empty());
  const std::string report = ui_.boxes.back().text;
  for (const char* name : {"up.bin", "wrap.bin", "x.bin"}) EXPECT_NE(report.find(name), std::string::npos) << name;
}

TEST_F(archive_test, lib_counts_past_the_table_refused_before_writing) {
  struct count_case {
    const char* label;
    std::uint32_t count;
    int command;
  };
  for (const count_case c :
       {count_case{"past the file", 3, 40193}, {"past the table", 5'001, 40193}, {"huge", 0xFFFFFFFF, 40193}}) {
    SCOPED_TRACE(c.label);
    bytes lib = test_support::lib_archive({{"a.bin", pattern(4)}, {"b.bin", pattern(4)}},
                                          qm::filepack_archives_format::libpack_layout);
    lib[8] = static_cast<std::uint8_t>(c.count);
    lib[9] = static_cast<std::uint8_t>(c.count >> 8);
    lib[10] = static_cast<std::uint8_t>(c.count >> 16);
    lib[11] = static_cast<std::uint8_t>(c.count >> 24);
    ui_.boxes.clear();
    EXPECT_EQ(qm::extract_palette_libpack(ui_, {.id = c.command, .input = write("a.lib", lib), .output = output()}), 0);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "ファイルに問題があります");
    EXPECT_TRUE(outputs().empty());
  }
}

}  // namespace
}  // namespace plain_archive_test
