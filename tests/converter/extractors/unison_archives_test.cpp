// The UNiSON SHIFT worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/unison_archives.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST(unison_shift_name, blanks_dropped_and_a_dot_before_the_last_four) {
  struct name_case {
    std::string field, name;
  };
  // The last four characters are counted with their blanks, before these are dropped. For "SE001
  // WAV" they are " WAV", so the dot falls after the 1 and the blank goes, giving "SE001.WAV".
  // Counted after the dropping, the result would be "SE00.1WAV".
  const name_case cases[] = {
      {"ABCDE      WAV", "ABCDE.WAV"},  // five letters, six blanks, three letters
      {"SE001 WAV", "SE001.WAV"},
      {"BGM_01  OGG", "BGM_01.OGG"},
      {"abcde", "a.bcde"},
      {"abcd", "abcd"},  // fewer than five characters: no dot
      {"", ""},
      {"123456789012345678901234", "12345678901234567890.1234"},  // no NUL in the field
  };
  for (const auto& c : cases) {
    // Zero-filled, so a shorter name ends at a NUL. The 24-digit name fills the field, and there
    // the reader has to stop at the field's end.
    std::vector<std::uint8_t> field(24, 0);
    std::copy(c.field.begin(), c.field.end(), field.begin());
    EXPECT_EQ(qm::unison_shift_member_name(field), c.name) << c.field;
  }
}

TEST_F(archive_test, unison_shift_both_layouts) {
  const std::vector<archive_entry> members = {{"BGM01   OGG", pattern(1000, 5)}, {"SE_002  WAV", pattern(333, 6)}};
  const file_map expected = {{"BGM01.OGG", pattern(1000, 5)}, {"SE_002.WAV", pattern(333, 6)}};
  for (bool voice : {false, true}) {
    SCOPED_TRACE(voice ? "voice" : "bgm/se");
    // Both layouts give the same file names, so files left by the first would hide a failure of
    // the second.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto vct = write("a.vct", test_support::unison_shift_vct(members, voice));
    // The flag that picks the worker also picked the writer's layout; the two have to agree.
    auto worker = voice ? qm::extract_unison_shift_voice : qm::extract_unison_shift_bgm_se;
    EXPECT_EQ(worker(ui_, {.input = vct, .output = output()}), 1);
    EXPECT_EQ(outputs(), expected);
  }
}

TEST_F(archive_test, unison_shift_missing_input) {
  // A missing file returns 0, where a finished run returns 1.
  EXPECT_EQ(qm::extract_unison_shift_voice(ui_, {.input = dir_ / "none.vct", .output = output()}), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルが存在しません"});
}

}  // namespace
}  // namespace plain_archive_test
