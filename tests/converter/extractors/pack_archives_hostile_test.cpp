// RepiPack and LostPassage archives made to hurt: counts too large, offsets
// past the end, falling offsets, sizes the data cannot make, names that leave
// the folder or never end, and archives cut anywhere. Nothing may be written
// outside the output folder, no file may be larger than its data can make,
// and every run must end (under the sanitizers in the test build).
#include "converter/extractors/lost_passage_archive.h"
#include "converter/extractors/repipack_archive.h"
#include "converter/toolkit/lzss.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/pack_archive_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::lostpassage_member;
using test_support::pack_member;

void put_le32(std::vector<std::uint8_t>& e, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) e[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t total_size(const file_map& m) {
  std::uint64_t n = 0;
  for (const auto& [name, b] : m) n += b.size();
  return n;
}

class pack_hostile : public archive_test {
 protected:
  // Runs the worker on `archive` and checks what must hold for any input.
  int run(const bytes& archive, bool lostpassage) {
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto input = write("in.dat", archive);
    const int r = lostpassage ? qm::extract_lostpassage_sound_archive(ui_, {.input = input, .output = output()})
                              : qm::extract_repipack_archive(ui_, {.input = input, .output = output()});
    expect_nothing_outside({"in.dat"});
    EXPECT_LE(total_size(outputs()), qm::lzss_max_output(archive.size()) * 8);
    return r;
  }
};

TEST_F(pack_hostile, counts_past_the_file_extract_nothing_and_say_the_index_is_damaged) {
  // A recognised head whose table runs past the file is a damaged index (one box);
  // LostPassage's count 0 is no archive of its kind (quiet).
  struct count_case {
    bool lostpassage;
    int layout;
    std::uint32_t count;
    bool damaged;
  };
  const count_case cases[] = {
      {false, 2, 0xFFFFFFFF, true}, {false, 3, 0xFFFFFFFF, true}, {true, 0, 0, false},
      {true, 0, 2, true},           {true, 0, 0xFFFFFFFF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lostpassage << " " << c.layout << " " << c.count);
    ui_.boxes.clear();
    const bytes archive =
        c.lostpassage
            ? test_support::lostpassage_archive({{"a.bin", pattern(10)}}, {.count = c.count})
            : test_support::repipack_archive({{"a.pcm", pattern(10)}}, {.layout = c.layout, .count = c.count});
    EXPECT_EQ(run(archive, c.lostpassage), 0);
    EXPECT_TRUE(outputs().empty());
    if (c.damaged) {
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_EQ(ui_.boxes[0].text, "アーカイブの目次が壊れています");
    } else {
      EXPECT_TRUE(ui_.boxes.empty());
    }
  }
}

TEST_F(pack_hostile, repipack_entries_that_do_not_fit) {
  struct entry_case {
    const char* label;
    test_support::pack_entry_hook edit;  // on entry 1 of three
    file_map expected;                   // besides members 0 and 2
  };
  const entry_case cases[] = {
      {"offset past the end", [](bytes& e, std::size_t) { put_le32(e, 64, 0x7FFFFFF0); }, {}},
      {"offset at the very end, stored size 0: an empty file",
       [](bytes& e, std::size_t) {
         put_le32(e, 64, 0xFFFFFFFF);
         put_le32(e, 68, 0);
         put_le32(e, 72, 0);
       },
       {{"b.bin", {}}}},
      {"4 GB unpacked from 10 stored bytes", [](bytes& e, std::size_t) { put_le32(e, 68, 0xFFFFFFFF); }, {}},
      {"stored size past the end",
       [](bytes& e, std::size_t) {
         put_le32(e, 68, 0x7FFFFFF0);
         put_le32(e, 72, 0x7FFFFFF0);
       },
       {}},
      {"name without NUL",
       [](bytes& e, std::size_t) { std::fill(e.begin(), e.begin() + 64, 'n'); },
       {{std::string(64, 'n'), pattern(10, 2)}}},
      {"..\\x", [](bytes& e, std::size_t) { std::copy_n("..\\x\0", 5, e.begin()); }, {}},
      {"\\x", [](bytes& e, std::size_t) { std::copy_n("\\x\0", 3, e.begin()); }, {}},
      {"C:x", [](bytes& e, std::size_t) { std::copy_n("C:x\0", 4, e.begin()); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui_.boxes.clear();
    const std::vector<pack_member> members = {
        {"a.bin", pattern(10, 1)}, {"b.bin", pattern(10, 2)}, {"c.bin", pattern(10, 3)}};
    auto edit = [&](bytes& e, std::size_t i) {
      if (i == 1) c.edit(e, i);
    };
    const int r = run(test_support::repipack_archive(members, {.edit_entry = edit}), false);
    file_map expected = c.expected;
    expected["a.bin"] = pattern(10, 1);
    expected["c.bin"] = pattern(10, 3);
    const file_map out = outputs();
    if (std::string(c.label) == "4 GB unpacked from 10 stored bytes") {
      // What those bytes decode to is kept, and no more than they can make.
      ASSERT_EQ(out.count("b.bin"), 1u);
      EXPECT_LE(out.at("b.bin").size(), qm::lzss_max_output(10));
      expected["b.bin"] = out.at("b.bin");
    }
    if (std::string(c.label) == "stored size past the end") {
      // Cut at the end of the file: its own bytes, then what follows them (its last two
      // bytes, stored plain, now fall inside a whole deciphered word).
      ASSERT_EQ(out.count("b.bin"), 1u);
      EXPECT_EQ(out.at("b.bin").size(), 20u);
      EXPECT_EQ(slice(out.at("b.bin"), 0, 8), slice(pattern(10, 2), 0, 8));
      expected["b.bin"] = out.at("b.bin");
    }
    EXPECT_EQ(out, expected);
    const bool all_written = c.expected.size() == 1 && c.expected.begin()->second.size() != 0;
    EXPECT_EQ(r, all_written || std::string(c.label).find("empty file") != std::string::npos ? 1 : 0);
    EXPECT_EQ(ui_.boxes.size(), r == 1 ? 0u : 1u);
  }
}

TEST_F(pack_hostile, plain_offsets_that_fall_or_run_past_the_end) {
  const std::vector<pack_member> members = {
      {"a.pcm", pattern(100, 1)}, {"b.pcm", pattern(100, 2)}, {"c.pcm", pattern(100, 3)}};
  {
    SCOPED_TRACE("falling");
    // b's offset lies below a's: a cannot be sized; b and c still can.
    auto edit = [](bytes& e, std::size_t i) {
      if (i == 1) put_le32(e, 48, 10);
    };
    EXPECT_EQ(run(test_support::repipack_archive(members, {.layout = 1, .edit_entry = edit}), false), 0);
    const file_map out = outputs();
    EXPECT_EQ(out.count("a.pcm"), 0u);
    EXPECT_EQ(out.at("c.pcm"), pattern(100, 3));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("a.pcm"), std::string::npos);
  }
  {
    SCOPED_TRACE("past the end");
    ui_.boxes.clear();
    auto edit = [](bytes& e, std::size_t i) {
      if (i == 2) put_le32(e, 48, 0x7FFF0000);
    };
    EXPECT_EQ(run(test_support::repipack_archive(members, {.layout = 1, .edit_entry = edit}), false), 0);
    const file_map out = outputs();
    EXPECT_EQ(out.at("a.pcm"), pattern(100, 1));
    // b runs to c's forged offset: cut at the end of the file (c's bytes with it), kept
    // and listed; c starts past the end.
    bytes b_to_end = pattern(100, 2);
    const bytes c_bytes = pattern(100, 3);
    b_to_end.insert(b_to_end.end(), c_bytes.begin(), c_bytes.end());
    EXPECT_EQ(out.at("b.pcm"), b_to_end);
    EXPECT_EQ(out.count("c.pcm"), 0u);
    ASSERT_EQ(ui_.boxes.size(), 1u);
  }
}

TEST_F(pack_hostile, swapped_names_read_near_the_end) {
  // A member whose data start 2 bytes before the end: named from what is there.
  bytes archive = test_support::repipack_archive({{"", pattern(10)}}, {.layout = 2, .pad_to_probe = true});
  archive.resize(200);
  const std::uint32_t at = 198;
  std::uint8_t le[4] = {static_cast<std::uint8_t>(at), 0, 0, 0};
  for (auto& b : le) b = static_cast<std::uint8_t>(b >> 4 | b << 4);
  std::copy_n(le, 4, archive.begin() + 20);
  archive[8] = static_cast<std::uint8_t>(at);
  archive[198] = 0x24;  // "B" nibble-swapped
  archive[199] = 0xD4;  // "M"
  EXPECT_EQ(run(archive, false), 0);
  const file_map out = outputs();
  ASSERT_EQ(out.count("00000001.bmp"), 1u);
  EXPECT_EQ(out.at("00000001.bmp"), (bytes{'B', 'M'}));
}

TEST_F(pack_hostile, lostpassage_entries_that_do_not_fit) {
  struct entry_case {
    const char* label;
    test_support::pack_entry_hook edit;
    bool b_written;
    int result;
  };
  const entry_case cases[] = {
      {"offset past the end", [](bytes& e, std::size_t) { put_le32(e, 68, 0xFFFFFFFF); }, false, 0},
      {"LZ member past the end",
       [](bytes& e, std::size_t) {
         put_le32(e, 68, 0xFFFFFFFF);
         put_le32(e, 72, 1);
       },
       false, 0},
      {"stored member longer than the file", [](bytes& e, std::size_t) { put_le32(e, 76, 0x7FFFFFFF); }, true, 0},
      {"..\\x", [](bytes& e, std::size_t) { std::copy_n("..\\x\0", 5, e.begin()); }, false, 0},
      {"C:x", [](bytes& e, std::size_t) { std::copy_n("C:x\0", 4, e.begin()); }, false, 0},
      {"empty name", [](bytes& e, std::size_t) { e[0] = 0; }, false, 0},
      {"name without NUL", [](bytes& e, std::size_t) { std::fill(e.begin(), e.begin() + 64, 'n'); }, true, 1},
      {"LZ, 4 GB from its bytes",
       [](bytes& e, std::size_t) {
         put_le32(e, 72, 1);
         put_le32(e, 76, 0xFFFFFFFF);
       },
       true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ui_.boxes.clear();
    const std::vector<lostpassage_member> members = {
        {"a.bin", pattern(10, 1)}, {"b.bin", pattern(10, 2)}, {"c.bin", pattern(10, 3)}};
    auto edit = [&](bytes& e, std::size_t i) {
      if (i == 1) c.edit(e, i);
    };
    const bytes archive = test_support::lostpassage_archive(members, {.edit_entry = edit});
    EXPECT_EQ(run(archive, true), c.result);
    const file_map out = outputs();
    EXPECT_EQ(out.at("a.bin"), pattern(10, 1));
    EXPECT_EQ(out.at("c.bin"), pattern(10, 3));
    EXPECT_EQ(out.size(), c.b_written ? 3u : 2u);
    EXPECT_EQ(ui_.boxes.size(), c.result == 1 ? 0u : 1u);
  }
}

TEST_F(pack_hostile, archives_cut_anywhere) {
  const std::vector<pack_member> members = {
      {"a\\b.bin", pattern(300, 1), true}, {"c.bin", pattern(200, 2)}, {"d.bin", pattern(250, 3), true, 2}};
  const bytes repipack = test_support::repipack_archive(members, {.cipher = 2});
  const bytes plain = test_support::repipack_archive(members, {.layout = 1});
  const bytes lostpassage = test_support::lostpassage_archive(
      {{"a\\b.bin", pattern(300, 1), 1}, {"c.bin", pattern(200, 2), 0}, {"d.bin", pattern(250, 3), 1}});
  for (std::size_t cut = 0; cut < repipack.size(); cut += 7)
    run(bytes(repipack.begin(), repipack.begin() + cut), false);
  for (std::size_t cut = 0; cut < plain.size(); cut += 61) run(bytes(plain.begin(), plain.begin() + cut), false);
  for (std::size_t cut = 0; cut < lostpassage.size(); cut += 7)
    run(bytes(lostpassage.begin(), lostpassage.begin() + cut), true);
}

}  // namespace
}  // namespace plain_archive_test
