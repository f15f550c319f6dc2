// The Xuse worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/xuse_archives.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

// File names come from the archive's own name without its extension, plus a four-digit index from
// 0. Three images go in and three come out; no closing entry is dropped here, unlike in the sound
// archives below.
TEST_F(archive_test, xuse_cg_numbered_after_the_archive) {
  auto aif = write("ev.aif", test_support::xuse_aif({pattern(10, 1), pattern(20, 2), pattern(30, 3)}));
  EXPECT_EQ(qm::extract_xuse_cg_archive(ui_, {.input = aif, .output = output()}), 1);
  EXPECT_EQ(
      outputs(),
      (file_map{{"ev_0000.png", pattern(10, 1)}, {"ev_0001.png", pattern(20, 2)}, {"ev_0002.png", pattern(30, 3)}}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(archive_test, xuse_voice_kept_as_ogg_and_the_last_entry_left_out) {
  auto dat = write("BV01", test_support::xuse_sound({pattern(10, 1), pattern(11, 2), pattern(12, 3)}));
  // Answers the one question asked, whether to expand to WAVE. With "no" the bytes are written as
  // they are, so a plain byte pattern will do for a member.
  ui_.answers = {platform::id_no};
  EXPECT_EQ(qm::extract_xuse_voice_se_archive(ui_, {.input = dat, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"BV01_0000.ogg", pattern(10, 1)}, {"BV01_0001.ogg", pattern(11, 2)}}));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルをwav展開しますか？"});
}

TEST_F(archive_test, xuse_music_names) {
  // Real Vorbis data is needed because one case below answers yes to WAVE, and that has to decode.
  const auto tone = test_support::encode_vorbis(test_support::test_tone(500, 2, 44100), {2, 44100, 0.4f, 11});
  const bytes ogg(tone.begin(), tone.end());
  // One more than the 26 titles: the last entry is left out, so the remaining members and the
  // titles match one to one.
  const std::vector<bytes> entries(27, ogg);
  auto titles = qm::xuse_music_titles();
  ASSERT_EQ(titles.size(), 26u);
  struct music_case {
    const char* label;
    int wave, titled;
    std::string first, last, ext;
  };
  // The numbered names run from 0000 to 0025 for the 26 members, and "bgm0000" in front is the
  // archive's own name, not a counter.
  const music_case cases[] = {
      {"titles and WAVE", platform::id_yes, platform::id_yes, "まりっじ.wav", "非公開BGM.wav", ".wav"},
      {"titles, Ogg", platform::id_no, platform::id_yes, "まりっじ.ogg", "非公開BGM.ogg", ".ogg"},
      {"numbered, Ogg", platform::id_no, platform::id_no, "bgm0000_0000.ogg", "bgm0000_0025.ogg", ".ogg"},
  };
  auto dat = write("bgm0000.dat", test_support::xuse_sound(entries));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The answers are used in the order of the questions: WAVE first, then titles.
    ui_.answers = {c.wave, c.titled};
    EXPECT_EQ(qm::extract_xuse_music_archive(ui_, {.input = dat, .output = output()}), 1);
    auto files = outputs();
    EXPECT_EQ(files.size(), 26u);  // 27 entries, the last left out
    EXPECT_TRUE(files.count(c.first));
    EXPECT_TRUE(files.count(c.last));
    // Checks the whole folder, so an intermediate Ogg file left beside the WAVE files would show.
    for (const auto& [n, b] : files) EXPECT_EQ(std::filesystem::path(n).extension(), c.ext) << n;
    if (c.titled == platform::id_yes) {
      for (auto t : titles) EXPECT_TRUE(files.count(std::string(t) + c.ext)) << t;
    }
  }
}

TEST_F(archive_test, xuse_voice_that_does_not_decode_is_kept_as_ogg) {
  // The first entry is not Vorbis, so the requested WAVE conversion fails and its bytes are kept
  // unchanged. The 3-byte second entry is there to be the last one, which is left out.
  auto dat = write("BV02", test_support::xuse_sound({pattern(5000, 1), pattern(3, 2)}));
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_xuse_voice_se_archive(ui_, {.input = dat, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"BV02_0000.ogg", pattern(5000, 1)}}));
  // Each member passes through the same work file, which is no member's output: none replaced another.
  ASSERT_FALSE(ui_.boxes.empty());
  for (const auto& b : ui_.boxes) EXPECT_EQ(b.text.find("同じ名前の後のメンバー"), std::string::npos) << b.text;
}

}  // namespace
}  // namespace plain_archive_test
