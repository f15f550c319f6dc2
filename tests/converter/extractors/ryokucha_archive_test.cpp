// The すたじお緑茶 worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/ryokucha_archive.h"

#include "common/ordered_ahead.h"
#include "converter/app/command_table.h"
#include "tests/converter/extractors/current_ui_archive_fixture.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST_F(archive_test, ryokucha_members_and_ov_decoded) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(1000, 1, 22050), {1, 22050, 0.4f, 9});
  const bytes ogg(tone.begin(), tone.end());
  auto uni = write("data.uni", test_support::ryokucha_uni({{"cg\\bg01.png", pattern(60, 1)},
                                                           {"se\\s01.OV", ogg},
                                                           {"movie.mov", pattern(9, 2)},
                                                           {cp932("音声\\v.ov"), ogg}}));
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, {.input = uni, .output = output()}), 1);
  auto files = outputs();
  std::vector<std::string> names;
  for (const auto& [n, b] : files) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"cg/bg01.png", "movie.mov", "se/s01.wav", "音声/v.wav"}));
  EXPECT_EQ(files["cg/bg01.png"], pattern(60, 1));
  EXPECT_EQ(files["movie.mov"], pattern(9, 2));
  EXPECT_EQ(files["se/s01.wav"].size(), 44u + 1000u * 2);
}

// A member decoded to X.wav and a member named X.wav take one file: the later in member
// order stays and the earlier is named, though every decoding comes after the copies.
TEST_F(current_ui_archive_test, ryokucha_decoded_and_stored_names_replace_in_member_order) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(1000, 1, 22050), {1, 22050, 0.4f, 9});
  const bytes ogg(tone.begin(), tone.end());
  const bytes stored = pattern(40, 9);
  struct order_case {
    const char* label;
    std::vector<archive_entry> entries;
    file_map files;
    std::string replaced;  // the earlier file, as the note names it
  };
  const order_case cases[] = {
      // The Ogg stays undecoded: its WAVE would have given way to the later member.
      {"Ogg first", {{"X.ov", ogg}, {"X.wav", stored}}, {{"X.ov", ogg}, {"X.wav", stored}}, "X.ov → X.wav"},
      {"stored first", {{"X.wav", stored}, {"X.ov", ogg}}, {}, "X.wav"},
  };
  for (const auto& c : cases) {
    for (int threads : {0, 1, 4}) {
      SCOPED_TRACE(std::string(c.label) + ", threads " + std::to_string(threads));
      common::fixed_ahead_threads = threads;
      std::filesystem::remove_all(out_);
      std::filesystem::create_directories(out_);
      ui_.boxes.clear();
      ui_.input_picks = {write("data.uni", test_support::ryokucha_uni(c.entries)).string()};
      ui_.output_picks = {out_.string()};
      EXPECT_EQ(qm::run_command(40213, ui_), qm::command_result::success);
      const file_map got = outputs();
      if (c.files.empty()) {
        // The decoded member took the file and its Ogg went.
        EXPECT_EQ(got.size(), 1u);
        if (got.count("X.wav")) EXPECT_EQ(wave_data_bytes(got.at("X.wav")), 1000u * 2);
      } else {
        EXPECT_EQ(got, c.files);
      }
      const auto lines = box_lines();
      EXPECT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines.front(), "[QuillmarchTern] 次のファイルは次のように書き出しました\\n" + c.replaced +
                                   ": 同じ名前の後のメンバーで置き換えました");
      EXPECT_NE(lines.back().find("処理を完了しました"), std::string::npos);
    }
  }
  common::fixed_ahead_threads = -1;
}

TEST_F(archive_test, ryokucha_input_failures) {
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, {.input = dir_ / "none.uni", .output = output()}), 0);
  auto bad = write("bad.uni", test_support::byte_writer().fill(12).le32(5).take());
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, {.input = bad, .output = output()}), 0);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"ファイルが存在しません", "ファイルに問題があります"}));
}

}  // namespace
}  // namespace plain_archive_test
