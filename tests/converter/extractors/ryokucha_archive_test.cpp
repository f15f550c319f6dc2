// The すたじお緑茶 worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/ryokucha_archive.h"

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

TEST_F(archive_test, ryokucha_input_failures) {
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, {.input = dir_ / "none.uni", .output = output()}), 0);
  auto bad = write("bad.uni", test_support::byte_writer().fill(12).le32(5).take());
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, {.input = bad, .output = output()}), 0);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"ファイルが存在しません", "ファイルに問題があります"}));
}

}  // namespace
}  // namespace plain_archive_test
