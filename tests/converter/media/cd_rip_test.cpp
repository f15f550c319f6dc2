/*
 * Runs the CD ripper against scripted discs instead of a real drive and compares the files it
 * leaves with bytes built by cd_wave(first sector, sector count). A fake_drive_scope is set up
 * before each rip and outlives it, headless_ui records boxes and supplies answers, and run_outcome
 * gathers the lines for failures that came without a box. The single-track call is tested for its
 * bytes, read and write errors and refusals. The whole-disc call is then tested for going on to
 * later tracks after one fails. A result of 1 means complete success, 0 that something was
 * refused, cut short or left unconverted.
 */
#include "converter/media/cd_rip.h"

#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/run_outcome.h"
#include "platform/headless_ui.h"
#include "tests/converter/media/media_test_util.h"
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test_support::cd_disc;
using test_support::cd_wave;
using test_support::fake_drive_scope;

// Keeps the order in which the boxes were shown, so comparing the whole list also catches an
// unexpected second box.
std::vector<std::string> box_texts(const platform::headless_ui& ui) {
  std::vector<std::string> out;
  for (const auto& b : ui.boxes) out.push_back(b.text);
  return out;
}

// CD audio runs at 75 sectors a second with 2352 bytes in each, so three minutes are 13500 sectors
// and 31752000 bytes of samples.
TEST(RipCdTrack, ThreeMinutesByteForByte) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::audio_disc(1, 13500));
  platform::headless_ui ui;
  const fs::path out = dir / "Track02.wav";
  ASSERT_EQ(qm::rip_cd_track(out, 2, ui, 1), 1);
  const bytes got = test_support::read_file(out);
  // The samples plus a 44-byte header. This has to be an ASSERT, because the next line copies the
  // first 44 bytes without checking the length.
  ASSERT_EQ(got.size(), 31752044u);
  const std::string head(got.begin(), got.begin() + 44);
  // The RIFF size leaves out the first 8 bytes of the file, 31752044 - 8, while the data size at
  // offset 40 counts the samples alone.
  EXPECT_EQ(media_test::le32(head, 4), 31752036u);
  EXPECT_EQ(media_test::le32(head, 40), 31752000u);
  EXPECT_TRUE(got == cd_wave(150, 13500));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(media_test::folder_names(dir), std::vector<std::string>{"Track02.wav"});
}

// Sector 176 is 26 past the track's start at 150, so it is the first sector of the third batch of
// 13 and two whole batches come before it.
TEST(RipCdTrack, ASectorFailingAlwaysKeepsTheSectorsBefore) {
  const fs::path dir = media_test::scratch_dir();
  cd_disc disc = test_support::audio_disc(1, 100);
  disc.extra = {"fail 176 always"};
  fake_drive_scope fake(disc);
  platform::headless_ui ui;
  qm::run_outcome run;
  ::testing::internal::CaptureStderr();
  const int r = qm::rip_cd_track(dir / "Track02.wav", 2, ui, 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(test_support::read_file(dir / "Track02.wav") == cd_wave(150, 26));
  EXPECT_NE(err.find("Track02.wav: セクタ 176 が読めません（その前の 26 セクタを書き出しました）"), std::string::npos)
      << err;
  ASSERT_EQ(run.unshown().size(), 1u);
  EXPECT_NE(run.unshown()[0].find("Track02.wav: セクタ 176"), std::string::npos) << run.unshown()[0];
  EXPECT_TRUE(ui.boxes.empty());
}

// Track 2 holds sectors 150 to 249, read in batches of 13 from 150.
TEST(RipCdTrack, ABadSectorAnywhereKeepsEverySectorBeforeItAndIsNamed) {
  // The values fall at different places in a batch. 150 is the track's first sector and leaves a
  // WAVE without samples, 155 and 180 lie inside a batch, 188 ends the third batch and 189 starts
  // the fourth. 241 starts the last batch, which has only 9 sectors, and 249 is the track's last
  // sector.
  for (const std::int32_t bad : {150, 155, 180, 188, 189, 241, 249}) {
    SCOPED_TRACE(bad);
    const fs::path dir = media_test::scratch_dir();
    cd_disc disc = test_support::audio_disc(1, 100);
    disc.extra = {"fail " + std::to_string(bad) + " always"};
    fake_drive_scope fake(disc);
    platform::headless_ui ui;
    qm::run_outcome run;
    ::testing::internal::CaptureStderr();
    const int r = qm::rip_cd_track(dir / "Track02.wav", 2, ui, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(test_support::read_file(dir / "Track02.wav") == cd_wave(150, bad - 150));
    const std::string line = "Track02.wav: セクタ " + std::to_string(bad) + " が読めません（その前の " +
                             std::to_string(bad - 150) + " セクタを書き出しました）";
    // Comparing the whole list shows that the failure is reported once. run is made anew for each
    // sector, so no line is carried over.
    EXPECT_EQ(run.unshown(), std::vector<std::string>{line});
    EXPECT_NE(err.find("quillmarch-tern: " + line + "\n"), std::string::npos) << err;
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST(RipCdTrack, ReplacesAnOlderFile) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::small_disc());
  // At 100000 bytes the older file is longer than the new one, 27 * 2352 + 44 = 63548, so an old
  // tail left behind would fail the comparison.
  media_test::write_file(dir / "Track04.wav", std::string(100000, 'x'));
  platform::headless_ui ui;
  EXPECT_EQ(qm::rip_cd_track(dir / "Track04.wav", 4, ui, 1), 1);
  EXPECT_TRUE(test_support::read_file(dir / "Track04.wav") == cd_wave(133, 27));
}

TEST(RipCdTrack, AWriteFailingPartWayKeepsTheOlderFile) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::audio_disc(1, 1000));  // 2.35 MB of WAVE
  media_test::write_file(dir / "Track02.wav", "older");
  platform::headless_ui ui;
  qm::run_outcome run;
  int r = 0;
  {
    // The limit of 1048576 bytes is reached less than halfway through the 2352044 bytes to be
    // written. The inner scope lifts it again before the results are checked.
    test_support::file_size_limit limit(1 << 20);
    r = qm::rip_cd_track(dir / "Track02.wav", 2, ui, 1);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(media_test::read_file(dir / "Track02.wav"), "older");
  EXPECT_EQ(media_test::folder_names(dir), std::vector<std::string>{"Track02.wav"});  // no temporary left
  ASSERT_EQ(run.unshown().size(), 1u);
  EXPECT_NE(run.unshown()[0].find("Track02.wav: 書き出せません"), std::string::npos) << run.unshown()[0];
}

// One request that must be refused before anything is written: the disc script, the track and
// device asked for, and the exact text of the box.
struct refusal_case {
  const char* name;
  std::string script;
  int track;
  int device;
  const char* box;
};

class RipCdTrackRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(RipCdTrackRefusal, OneBoxNoFile) {
  const refusal_case& c = GetParam();
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(c.script);
  platform::headless_ui ui;
  qm::run_outcome run;
  EXPECT_EQ(qm::rip_cd_track(dir / "x.wav", c.track, ui, c.device), 0);
  EXPECT_EQ(box_texts(ui), std::vector<std::string>{c.box});
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  // The run counts as failed even though the user has already seen the reason in a box.
  EXPECT_TRUE(run.failed());
  EXPECT_TRUE(media_test::folder_names(dir).empty());
}

// Kept as script text rather than a cd_disc so that a case can append a line to it, as toc_fails
// does.
const std::string small = test_support::fake_cd_script(test_support::small_disc());

// The first two cases reach a readable disc but ask for a data track or a track past the last one,
// 4, and get the same text. The other three share the text for a missing CD: a script without the
// "drive" line, device number 27, and a table of contents that cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, RipCdTrackRefusal,
    ::testing::Values(refusal_case{"data_track", small, 1, 1, "指定のデータは音楽データではありません"},
                      refusal_case{"no_such_track", small, 7, 1, "指定のデータは音楽データではありません"},
                      refusal_case{"no_device", "leadout 10\n", 2, 1, "CD未検出です"},
                      refusal_case{"device_27", small, 2, 27, "CD未検出です"},
                      refusal_case{"toc_fails", small + "toc fail\n", 2, 1, "CD未検出です"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RipCdToWavFiles, EveryAudioTrack) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::small_disc());
  platform::headless_ui ui;
  // The "out" folder does not exist yet, so the rip has to create it. Track 1 is data and is
  // passed over without a box.
  EXPECT_EQ(qm::rip_cd_to_wav_files(0, dir / "out/", ui, 1), 1);
  EXPECT_EQ(media_test::folder_names(dir / "out"),
            (std::vector<std::string>{"Track02.wav", "Track03.wav", "Track04.wav"}));
  EXPECT_TRUE(test_support::read_file(dir / "out/Track02.wav") == cd_wave(100, 7));
  EXPECT_TRUE(test_support::read_file(dir / "out/Track03.wav") == cd_wave(107, 26));
  EXPECT_TRUE(test_support::read_file(dir / "out/Track04.wav") == cd_wave(133, 27));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(RipCdToWavFiles, OggOnlyWhenConverted) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::small_disc());
  platform::headless_ui ui;
  EXPECT_EQ(qm::rip_cd_to_wav_files(1, dir, ui, 1), 1);
  EXPECT_EQ(media_test::folder_names(dir), (std::vector<std::string>{"Track02.ogg", "Track03.ogg", "Track04.ogg"}));
  // A sector holds 2352 / 4 = 588 stereo frames of 16-bit samples, so 7, 26 and 27 sectors give
  // 4116, 15288 and 15876 frames.
  const std::pair<const char*, std::uint32_t> frames[] = {{"Track02", 4116}, {"Track03", 15288}, {"Track04", 15876}};
  for (const auto& [name, count] : frames) {
    // The decoded files go to a subfolder made only after the listing above, which must show
    // nothing but the Ogg files.
    const fs::path wav = dir / "decoded" / (std::string(name) + ".wav");
    fs::create_directories(wav.parent_path());
    ASSERT_EQ(qm::convert_ogg_to_wav_quiet(dir / (std::string(name) + ".ogg"), wav, 2), 1);
    EXPECT_EQ(media_test::le32(media_test::read_file(wav), 40), count * 4) << name;
  }
}

TEST(RipCdToWavFiles, AnOggAnsweredNoKeepsBothFiles) {
  const fs::path dir = media_test::scratch_dir();
  fake_drive_scope fake(test_support::small_disc());
  media_test::write_file(dir / "Track03.ogg", "older");
  platform::headless_ui ui;
  // One answer is enough, since only Track03.ogg is already there to be asked about.
  ui.answers = {platform::id_no};
  qm::run_outcome run;
  EXPECT_EQ(qm::rip_cd_to_wav_files(1, dir, ui, 1), 0);
  EXPECT_EQ(media_test::folder_names(dir),
            (std::vector<std::string>{"Track02.ogg", "Track03.ogg", "Track03.wav", "Track04.ogg"}));
  EXPECT_EQ(media_test::read_file(dir / "Track03.ogg"), "older");
  EXPECT_TRUE(test_support::read_file(dir / "Track03.wav") == cd_wave(107, 26));
  ASSERT_EQ(run.unshown().size(), 1u);
  // rfind with position 0 can match only at the start, so this checks that the line begins with
  // the file's name.
  EXPECT_EQ(run.unshown()[0].rfind("Track03.ogg: ", 0), 0u) << run.unshown()[0];
}

TEST(RipCdToWavFiles, AReadErrorCutsOneTrackAndGoesOn) {
  const fs::path dir = media_test::scratch_dir();
  cd_disc disc = test_support::small_disc();
  // Sector 120 is 13 sectors into track 3, which starts at 107, so 13 of its 26 sectors are kept
  // and the tracks on either side stay whole.
  disc.extra = {"fail 120 always"};
  fake_drive_scope fake(disc);
  platform::headless_ui ui;
  qm::run_outcome run;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qm::rip_cd_to_wav_files(0, dir, ui, 1), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(test_support::read_file(dir / "Track02.wav") == cd_wave(100, 7));
  EXPECT_TRUE(test_support::read_file(dir / "Track03.wav") == cd_wave(107, 13));
  EXPECT_TRUE(test_support::read_file(dir / "Track04.wav") == cd_wave(133, 27));
  EXPECT_EQ(run.unshown().size(), 1u);
}

TEST(RipCdToWavFiles, NoAudioOrNoDeviceSaysUnsupported) {
  // The first script has a drive but no audio track. The second disc has audio but is asked for
  // through device 27. The whole-disc call answers both with the same box.
  for (const std::string& script : {std::string("drive\ntrack 1 0x14 0\nleadout 100\n"), small}) {
    const fs::path dir = media_test::scratch_dir();
    fake_drive_scope fake(script);
    platform::headless_ui ui;
    EXPECT_EQ(qm::rip_cd_to_wav_files(0, dir / "out", ui, script == small ? 27 : 1), 0);
    EXPECT_EQ(box_texts(ui), std::vector<std::string>{"CD-ROMには対応してません"});
    EXPECT_TRUE(media_test::folder_names(dir / "out").empty());
  }
}

}  // namespace
