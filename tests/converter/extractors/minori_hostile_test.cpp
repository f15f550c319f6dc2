// Hostile minori archives: broken entry lengths, files shorter than their index
// block, impossible counts, ranges past the end, endless names and names that
// point outside. Every run ends, writes only inside the output folder, and
// every file it writes is a run of the archive's own bytes, un-negated.
#include "common/ordered_ahead.h"
#include "converter/extractors/minori.h"
#include "current_ui_archive_fixture.h"
#include "tests/support/converter/minori_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fmt = qm::minori_format;
using test_support::minori_pak_entry;

bool is_run_of(const bytes& part, const bytes& whole) {
  return part.empty() || std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

class minori_hostile : public current_ui_archive_test {
 protected:
  // Runs the script worker (no conversion) on `archive` and checks what it left.
  int run_pak(const bytes& archive) {
    reset();
    auto input = write("scr.pak", archive);
    const int r = qm::extract_wind_script_pak(ui_, {.input = input, .output = output()});
    check_outputs(archive);
    return r;
  }
  int run_paz(const bytes& archive) {
    reset();
    auto input = write("data.paz", archive);
    const int r = qm::extract_minori_paz(ui_, {.input = input, .output = output()});
    check_outputs(archive);
    return r;
  }
  void reset() {
    ui_.boxes.clear();
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
  }
  void check_outputs(const bytes& archive) {
    const bytes plain = test_support::negated(archive);
    for (const auto& [name, b] : outputs()) EXPECT_TRUE(is_run_of(b, plain)) << name;
    expect_nothing_outside({"scr.pak", "data.paz"});
  }
  bool damage_shown() const {
    const auto lines = box_lines();
    return std::find(lines.begin(), lines.end(), "[QuillmarchTern] ファイルに問題があります") != lines.end();
  }
};

std::vector<minori_pak_entry> three() {
  return {{"one.txt", pattern(30, 1)}, {"dir\\two.txt", pattern(9000, 2)}, {"three.txt", pattern(5, 3)}};
}

TEST_F(minori_hostile, broken_entry_lengths_stop_the_walk) {
  struct length_case {
    const char* label;
    std::uint32_t length;
  };
  for (const auto& c : {length_case{"L 0", 0}, {"L 7", 7}, {"L past the block", fmt::wind_script.index_bytes}}) {
    SCOPED_TRACE(c.label);
    auto e = three();
    e[1].length = c.length;
    EXPECT_EQ(run_pak(test_support::minori_pak(fmt::wind_script, e)), 0);
    EXPECT_EQ(outputs(), (file_map{{"one.txt", pattern(30, 1)}}));
    EXPECT_TRUE(damage_shown());
  }
}

TEST_F(minori_hostile, file_shorter_than_its_index_block) {
  auto pak = test_support::minori_pak(fmt::wind_script, three());
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{30}, std::size_t{200}}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(run_pak(slice(pak, 0, cut)), 0);
    // The members lie past the cut: at most an entry read half from zeros names an empty one.
    for (const auto& [name, b] : outputs()) EXPECT_TRUE(b.empty()) << name;
    EXPECT_TRUE(damage_shown());
  }
}

TEST_F(minori_hostile, ranges_past_the_end_and_names_outside) {
  std::vector<minori_pak_entry> e = {
      {"..\\x", pattern(3, 1)},        {"\\x", pattern(3, 2)},     {"C:x", pattern(3, 3)},
      {"a\\..\\..\\x", pattern(3, 4)}, {"far.bin", pattern(3, 5)}, {"long.bin", pattern(40, 6)},
      {"ok.bin", pattern(4, 7)},
  };
  e[4].offset = 0x7FFFFFF0;                                              // starts far past the end
  e[5].size = 0xFFFFFFFF;                                                // runs past the end: cut there
  EXPECT_EQ(run_pak(test_support::minori_pak(fmt::wind_script, e)), 0);  // entry 7 onward is empty: damage
  const file_map got = outputs();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at("ok.bin"), pattern(4, 7));
  EXPECT_EQ(got.at("long.bin").size(), 40u + 4u);  // cut at the file's end
  EXPECT_TRUE(damage_shown());
  ASSERT_FALSE(ui_.boxes.empty());
  for (const char* name : {"..\\x", "C:x", "far.bin", "long.bin"})
    EXPECT_NE(ui_.boxes[0].text.find(name), std::string::npos) << name;
}

TEST_F(minori_hostile, truncated_and_scrambled_archives) {
  const auto pak = test_support::minori_pak(fmt::wind_bgm, {{"a.txt", pattern(50, 1)}, {"b\\c.txt", pattern(70, 2)}});
  const auto paz = test_support::minori_paz({{"first.txt", pattern(50, 1)}, {"dir\\second", pattern(70, 2)}});
  for (std::size_t cut = 0; cut < paz.size(); cut += 3) run_paz(slice(paz, 0, cut));
  for (std::size_t at = 0; at < std::min<std::size_t>(paz.size(), 90); ++at) {
    bytes v = paz;
    v[at] = static_cast<std::uint8_t>(v[at] ^ 0x5A);
    const int r = run_paz(v);
    EXPECT_TRUE(r == 0 || r == 1);
  }
  for (std::size_t at = 0; at < 80; ++at) {
    bytes v = pak;
    v[at] = 0x01;  // un-negated 0xFF
    reset();
    const int r = qm::extract_wind_bgm_pak(ui_, {.input = write("bgm.pak", v), .output = output()});
    EXPECT_TRUE(r == 0 || r == 1);
    for (const auto& [name, b] : outputs()) EXPECT_TRUE(is_run_of(b, test_support::negated(v))) << name;
  }
}

TEST_F(minori_hostile, paz_impossible_counts_and_endless_names) {
  EXPECT_EQ(run_paz(test_support::minori_paz({{"member.txt", pattern(3)}}, 0xFFFFFFFF)), 0);
  EXPECT_TRUE(outputs().empty());
  EXPECT_TRUE(damage_shown());
  auto endless =
      test_support::negated(test_support::byte_writer().fill(4).le32(1).fill(3).text(std::string(60, 'q')).take());
  EXPECT_EQ(run_paz(endless), 0);
  EXPECT_TRUE(damage_shown());
  // Damage in the second entry: the whole index is read first, so nothing is written.
  auto paz = test_support::minori_paz({{"member.txt", pattern(3)}, {std::string(300, 'n'), pattern(2)}});
  EXPECT_EQ(run_paz(paz), 0);
  EXPECT_TRUE(outputs().empty());
}

TEST_F(minori_hostile, paz_ranges_and_names) {
  auto paz = test_support::minori_paz({{"..\\up.txt", pattern(3, 1)},
                                       {"C:drive", pattern(3, 2)},
                                       {"\\root.txt", pattern(3, 3)},
                                       {"fine.txt", pattern(4, 4)}});
  EXPECT_EQ(run_paz(paz), 1);
  EXPECT_EQ(outputs(), (file_map{{"fine.txt", pattern(4, 4)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

// Members are un-negated ahead by threads and named in their turn: with none or
// several, the same files, the same boxes and the same order of failures and
// replacements, a failed write among them included.
TEST_F(minori_hostile, threads_ahead_change_nothing) {
  struct threads_case {
    const char* label;
    const char* input;
    bytes archive;
    std::function<int(platform::ui&, const qm::command_args&)> worker;
  };
  auto pak = [] {
    auto e = std::vector<minori_pak_entry>{{"one.txt", pattern(30, 1)},        {"..\\up.txt", pattern(3, 2)},
                                           {"dir\\two.txt", pattern(9000, 3)}, {"three.txt", pattern(70'000, 4)},
                                           {"one.txt", pattern(20, 5)},        {"four.txt", pattern(5, 6)}};
    e.push_back({"five.txt", pattern(5, 7), 7});  // a broken entry: the walk stops there
    return test_support::minori_pak(fmt::wind_script, e);
  }();
  auto paz = test_support::minori_paz({{"one.txt", pattern(30, 1)},
                                       {"..\\up.txt", pattern(3, 2)},
                                       {"dir\\two.txt", pattern(9000, 3)},
                                       {"three.txt", pattern(70'000, 4)},
                                       {"one.txt", pattern(20, 5)},
                                       {"four.txt", pattern(5, 6)}});
  const std::vector<threads_case> cases = {
      {"pak", "scr.pak", pak, qm::extract_wind_script_pak},
      {"paz", "data.paz", paz, qm::extract_minori_paz},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    struct seen {
      int result;
      file_map files;
      std::vector<std::string> boxes;
    };
    std::vector<seen> runs;
    for (int threads : {0, 4}) {
      common::fixed_ahead_threads = threads;
      reset();
      // A folder where dir\two.txt goes: that member cannot be written.
      std::filesystem::create_directories(out_ / "dir/two.txt");
      const int r = c.worker(ui_, {.input = write(c.input, c.archive), .output = output()});
      check_outputs(c.archive);
      runs.push_back({r, outputs(), box_lines()});
    }
    common::fixed_ahead_threads = -1;
    EXPECT_EQ(runs[0].files.at("three.txt"), pattern(70'000, 4));
    EXPECT_EQ(runs[0].files.at("one.txt"), pattern(20, 5));
    EXPECT_EQ(runs[0].files.count("four.txt"), 1u);
    ASSERT_FALSE(runs[0].boxes.empty());
    EXPECT_NE(runs[0].boxes[0].find("dir\\two.txt: 書き出せません"), std::string::npos) << runs[0].boxes[0];
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].files, runs[0].files);
    EXPECT_EQ(runs[1].boxes, runs[0].boxes);
  }
}

}  // namespace
}  // namespace plain_archive_test
