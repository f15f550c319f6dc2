// Hostile Studio e･go! archives: indexes that never reach their end, endless
// names, counts the file cannot hold, broken Type-6 folder tables and names that
// point outside. Every run ends, writes only inside the output folder, and every
// file it writes is a run of the archive's bytes.
#include "converter/extractors/studio_ego.h"
#include "current_ui_archive_fixture.h"
#include "tests/support/converter/studio_ego_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fmt = qm::studio_ego_format;
using test_support::ego_folder;
using test_support::ego_member;

// The empty case is tested on its own because searching an empty archive returns its end even for
// an empty part, which would look like a failure. The truncation test does start with an archive
// of no bytes.
bool is_run_of(const bytes& part, const bytes& whole) {
  return part.empty() || std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// Pairs the writer of a sample archive with the extractor that reads it, so one test body can
// serve every format.
struct format {
  const char* label;
  std::function<bytes(const std::vector<ego_member>&)> make;
  std::function<int(platform::ui&, const qm::command_args&)> run;
};

// The position in this table is the test parameter, and the suite below names the range 0 to 6 by
// hand, so a new row also needs a larger range.
const std::vector<format>& formats() {
  static const std::vector<format> f = {
      {"early", [](const auto& m) { return test_support::ego_name_list(fmt::early, m); }, qm::extract_studio_ego_early},
      {"twinway", [](const auto& m) { return test_support::ego_name_list(fmt::twinway, m); },
       qm::extract_studio_ego_twinway},
      {"type2", [](const auto& m) { return test_support::ego_name_list(fmt::type2, m); }, qm::extract_studio_ego_type2},
      {"type3", [](const auto& m) { return test_support::ego_name_list(fmt::type3, m); }, qm::extract_studio_ego_type3},
      {"type5", [](const auto& m) { return test_support::ego_pak0_type5(m); }, qm::extract_studio_ego_pak0_type5},
      {"type6",
       [](const auto& m) {
         // The first member goes into a folder and the rest to the top level, so both kinds of
         // entry are exercised. The list must therefore hold at least one member.
         return test_support::ego_pak0_type6({{"folder", {m.begin(), m.begin() + 1}}}, {m.begin() + 1, m.end()});
       },
       qm::extract_studio_ego_pak0_type6},
  };
  return f;
}

class ego_hostile : public current_ui_archive_test, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // Carries the checks that hold for any input, so callers with damaged archives can ignore the
  // result. Boxes and output are cleared first because one test calls this many times, and a
  // leftover file would be compared with the wrong archive.
  int run(const bytes& archive) {
    ui_.boxes.clear();
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto input = write("data.dat", archive);
    const int r = formats()[GetParam()].run(ui_, {.input = input, .output = output()});
    EXPECT_TRUE(r == 0 || r == 1);
    for (const auto& [name, b] : outputs()) EXPECT_TRUE(is_run_of(b, archive)) << name;
    expect_nothing_outside({"data.dat"});
    return r;
  }
  bool damage_shown() const {
    const auto lines = box_lines();
    return std::find(lines.begin(), lines.end(), "[QuillmarchTern] ファイルに問題があります") != lines.end();
  }
};

// Every cut of the sample and single bytes overwritten with 0xFF.
TEST_P(ego_hostile, truncated_and_scrambled) {
  const bytes sample = formats()[GetParam()].make(
      {{"first.bin", pattern(40, 1)}, {"dir\\second.bin", pattern(20, 2)}, {"third.bin", pattern(3, 3)}});
  // Starts at 0, the empty file, and stops one byte short of the whole sample.
  for (std::size_t cut = 0; cut < sample.size(); ++cut) run(slice(sample, 0, cut));
  for (std::size_t at = 0; at < sample.size(); ++at) {
    // A fresh copy each time, so exactly one byte is damaged in each run.
    bytes v = sample;
    v[at] = 0xFF;
    run(v);
  }
}

// Names that leave the folder are refused and listed; the rest come out.
TEST_P(ego_hostile, names_outside_the_folder) {
  const std::vector<ego_member> m = {{"ok.bin", pattern(6, 1)},           {"..\\x.bin", pattern(5, 2)},
                                     {"\\root.bin", pattern(5, 3)},       {"C:drive.bin", pattern(5, 4)},
                                     {"a\\..\\..\\b.bin", pattern(5, 5)}, {"fine.bin", pattern(4, 6)}};
  // The result is still 1: a refused name costs only its own file. The names try a parent folder,
  // a root, a drive prefix, and a path that enters a folder and then climbs out by two.
  EXPECT_EQ(run(formats()[GetParam()].make(m)), 1);
  const file_map got = outputs();
  // The type6 sample puts its first member under "folder", the other formats leave it at the top,
  // so either place counts. The size check after it makes sure that no refused member was written
  // under some altered name.
  EXPECT_EQ(got.count("fine.bin") + got.count("folder/ok.bin") + got.count("ok.bin"), 2u);
  EXPECT_EQ(got.size(), 2u);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("..\\x.bin"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(each_format, ego_hostile, ::testing::Range<std::size_t>(0, 6),
                         [](const auto& info) { return std::string(formats()[info.param].label); });

TEST(studio_ego_readers, damage_refused) {
  using test_support::byte_writer;
  struct damage_case {
    const char* label;
    bytes data;
    std::function<void(qm::byte_reader)> read;
  };
  auto type6 = [](qm::byte_reader r) { qm::read_studio_ego_pak0_type6(r); };
  auto type5 = [](qm::byte_reader r) { qm::read_studio_ego_pak0_type5(r); };
  auto name_list = [](qm::byte_reader r) { qm::read_studio_ego_name_list(r, fmt::type3); };
  // Each case contradicts the bytes present. The first list puts its data at 1000 although the
  // archive has only 89 bytes, so its index can never reach that point. In the folder tables, 0,
  // 2, 1 runs backwards, and 0, 1, 3 claims three files where there are two.
  const damage_case cases[] = {
      {"name list: first offset never met",
       byte_writer().fill(12).le32(1000).le32(3).text("abcdefgh").u8(0).fill(60).take(), name_list},
      {"name list: endless name", byte_writer().fill(12).le32(1000).le32(3).text(std::string(100, 'n')).take(),
       name_list},
      {"type5: huge count", byte_writer().text("PAK0").fill(8).le32(0xFFFFFFFF).fill(60).take(), type5},
      {"type5: endless name", test_support::ego_pak0_type5({{"abcdefgh", pattern(3)}}, 'x', 'z'), type5},
      {"type5: name past 127", test_support::ego_pak0_type5({{std::string(128, 'n'), pattern(3)}}), type5},
      {"type6: F 0", byte_writer().text("PAK0").fill(4).le32(0).le32(0).fill(40).take(), type6},
      {"type6: huge F", byte_writer().text("PAK0").fill(4).le32(0xFFFFFFFF).le32(1).fill(40).take(), type6},
      {"type6: huge M", byte_writer().text("PAK0").fill(4).le32(1).le32(0x10000000).fill(40).take(), type6},
      {"type6: decreasing firsts",
       test_support::ego_pak0_type6({{"a", {{"x", pattern(1)}}}, {"b", {{"y", pattern(1)}}}}, {}, {{0, 2, 1}}), type6},
      {"type6: more files than M",
       test_support::ego_pak0_type6({{"a", {{"x", pattern(1)}}}, {"b", {{"y", pattern(1)}}}}, {}, {{0, 1, 3}}), type6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(c.read(qm::byte_reader(c.data)), qm::format_error);
  }
}

// A folder table covering fewer files than the archive holds: the rest go to the top.
TEST(studio_ego_readers, type6_files_no_folder_covers) {
  // The table's values count from its first one, so 5 stands for file 0. Folder a runs from 5 to 5
  // and is empty, b runs from 5 to 6 and takes x, and y is left without a folder.
  const auto dat =
      test_support::ego_pak0_type6({{"a", {{"x", pattern(1)}}}, {"b", {{"y", pattern(1)}}}}, {}, {{5, 5, 6}});
  const auto m = qm::read_studio_ego_pak0_type6(qm::byte_reader(dat));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "b\\x");
  EXPECT_EQ(m[1].name, "y");
}

// The reader's exception must not escape the extractor: it becomes a single box and a result of 0.
// The folder table is refused before any member is written, so even the intact first file does not
// appear.
TEST_F(current_ui_archive_test, type6_damage_writes_nothing) {
  auto input = write("data.dat", test_support::ego_pak0_type6({{"a", {{"x", pattern(1)}}}, {"b", {{"y", pattern(1)}}}},
                                                              {}, {{0, 2, 1}}));
  EXPECT_EQ(qm::extract_studio_ego_pak0_type6(ui_, {.input = input, .output = output()}), 0);
  EXPECT_TRUE(outputs().empty());
  EXPECT_EQ(box_lines(), (std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります"}));
}

}  // namespace
}  // namespace plain_archive_test
