// The August worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/august_nsa_archives.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

// Runs both archive flavours through the same round trip. The one-byte member is the smallest case
// for a range whose stored length is one less than its real one: it must come out as one byte,
// neither lost nor doubled. The backslash in "cg\a.bmp" has to become a real subfolder.
TEST_F(archive_test, august_ranges_one_byte_longer_and_shifted) {
  for (bool hanihani : {false, true}) {
    SCOPED_TRACE(hanihani ? "hanihani" : "PrincessHoliday");
    // The output folder is emptied for each flavour, or files left by the first worker would
    // satisfy the check on the second.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto nsa = write("arc.nsa",
                     test_support::august_nsa({{"cg\\a.bmp", pattern(300, 1)}, {"b.wav", pattern(1, 2)}}, hanihani));
    auto worker = hanihani ? qm::extract_hanihani_nsa : qm::extract_august_nsa;
    EXPECT_EQ(worker(ui_, {.input = nsa, .output = output()}), 1);
    EXPECT_EQ(outputs(), (file_map{{"cg/a.bmp", pattern(300, 1)}, {"b.wav", pattern(1, 2)}}));
  }
}

TEST_F(archive_test, august_stored_size_s_gives_s_plus_one_bytes) {
  test_support::byte_writer w;
  // One entry "x": offset 0, size 4; base 7 + 2 + 13 = 22; the member starts at 23.
  w.u8(0).be16(1).be32(22).zname("x").u8(0).be32(0).be32(4).fill(4);
  // The 0xEE byte sits at offset 22, the base itself, so a reader that starts one byte early shows
  // it as the first output byte. Ten bytes follow although five are expected, so the stored size 4
  // ends the member, not the end of the file.
  w.u8(0xEE).bytes(pattern(10));
  auto nsa = write("arc.nsa", w.take());
  EXPECT_EQ(qm::extract_august_nsa(ui_, {.input = nsa, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"x", slice(pattern(10), 0, 5)}}));
}

TEST_F(archive_test, hanihani_asks_once_and_decodes_ogg_members) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(2000, 1, 22050), {1, 22050, 0.4f, 3});
  const bytes ogg(tone.begin(), tone.end());
  auto nsa =
      write("arc.nsa", test_support::august_nsa({{"v1.OGG", ogg}, {"v2.ogg", ogg}, {"c.bmp", pattern(5)}}, true));
  // One queued answer serves two Ogg members, so the yes must hold for the whole run.
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_hanihani_nsa(ui_, {.input = nsa, .output = output()}), 1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "ogg検出");
  auto files = outputs();
  EXPECT_EQ(files.size(), 3u);
  for (const char* wav : {"v1.wav", "v2.wav"}) {
    // The lookup below would insert an empty entry for a missing name, so presence is asserted
    // first. The size check then keeps the header reads in range.
    ASSERT_TRUE(files.count(wav)) << wav;
    const bytes& w = files[wav];
    ASSERT_GE(w.size(), 44u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(w[22], 1);                   // mono
    EXPECT_EQ(w.size(), 44u + 2000u * 2);  // every sample decoded
  }
  EXPECT_EQ(files["c.bmp"], pattern(5));
}

// The same worker with no Ogg member must finish without any box; no answer is queued here.
TEST_F(archive_test, hanihani_without_ogg_asks_nothing) {
  auto nsa = write("arc.nsa", test_support::august_nsa({{"c.bmp", pattern(5)}}, true));
  EXPECT_EQ(qm::extract_hanihani_nsa(ui_, {.input = nsa, .output = output()}), 1);
  EXPECT_TRUE(ui_.boxes.empty());
}

}  // namespace
}  // namespace plain_archive_test
