// The patisserie worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/patisserie_lst_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST_F(archive_test, patisserie_names_from_the_lines) {
  struct lst_case {
    const char* label;
    // The names in the output can come from these lines alone, as the records are built with empty
    // names and the list made with them is not written.
    std::vector<std::uint8_t> lst;  // as written, against two records
    file_map expected;
  };
  const bytes a = pattern(100, 1), b = pattern(7, 2);
  const lst_case cases[] = {
      {"CR LF after every line", test_support::bytes_of("bgm01\r\nbgm02\r\n"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"last line without CR LF", test_support::bytes_of("bgm01\r\nbgm02"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"LF only, empty lines", test_support::bytes_of("\r\nbgm01\n\nbgm02\n"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"a name twice appends within the run",
       test_support::bytes_of("x\r\nx\r\n"),
       {{"x.ogg",
         [&] {
           // Both records go to one file in list order: 100 bytes of `a`, then 7 of `b`, 107 in
           // all.
           bytes ab = a;
           ab.insert(ab.end(), b.begin(), b.end());
           return ab;
         }()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto pair = test_support::patisserie_lst_bin({{"", a}, {"", b}});
    auto lst = write("voice.lst", c.lst);
    // The worker is given just the path of the list and has to find this file beside it by its
    // base name.
    write("voice.bin", pair.bin);
    EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, {.input = lst, .output = output()}), 1);
    EXPECT_EQ(outputs(), c.expected);
  }
}

TEST_F(archive_test, patisserie_second_run_does_not_grow_the_files) {
  auto pair = test_support::patisserie_lst_bin({{cp932("声01"), pattern(50, 1)}, {"se", pattern(3, 2)}}, false);
  auto lst = write("DATA.LST", pair.lst);
  write("data.Bin", pair.bin);  // the sibling differs in case
  const file_map expected = {{"声01.ogg", pattern(50, 1)}, {"se.ogg", pattern(3, 2)}};
  // The output folder is deliberately not cleared between the runs. Appending applies within one
  // run, so the second run has to start each file anew: 声01.ogg stays at 50 bytes and does not
  // become 100.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, {.input = lst, .output = output()}), 1);
    EXPECT_EQ(outputs(), expected) << "run " << run;
  }
}

TEST_F(archive_test, patisserie_bgm_decoded_on_yes) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(1500, 2, 44100), {2, 44100, 0.4f, 5});
  auto pair = test_support::patisserie_lst_bin({{"m01", bytes(tone.begin(), tone.end())}});
  auto lst = write("BGM.lst", pair.lst);
  write("BGM.bin", pair.bin);
  // The answer is queued before the run, because the question is asked during it.
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, {.input = lst, .output = output()}), 1);
  // At least one box, since others may follow the question; the assertion guards the index below.
  ASSERT_GE(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "BGMファイル圧縮解除しますか？\n圧縮解除した場合、最大で10倍の容量を消費します。");
  auto files = outputs();
  // One file in all: the decoded WAV takes the place of the .ogg and is not written next to it.
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(files.count("m01.wav"));
  // A 44-byte WAV header, then 1,500 frames of 2 channels with 2 bytes a sample: 44 + 6,000 =
  // 6,044 bytes.
  EXPECT_EQ(files["m01.wav"].size(), 44u + 1500u * 4);
}

TEST_F(archive_test, patisserie_missing_sibling) {
  // The list itself is valid, so the missing voice.bin is what makes the worker return 0 and show
  // a single box.
  auto lst = write("voice.lst", test_support::bytes_of("a\r\n"));
  EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, {.input = lst, .output = output()}), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルが存在しません"});
}

}  // namespace
}  // namespace plain_archive_test
