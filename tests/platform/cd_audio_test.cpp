/*
 * Plays ranges of a fake disc through the CD stream and the mixer and compares what comes out with
 * what the disc holds at those sectors. A rig puts the fake drive in place and opens the stream; a
 * test then calls play with a track range and an end callback that counts in ends. Pulling drives
 * the rest: the stream hands the callback back with a block, whoever pulled runs it, and the count
 * stops the loop. A refused, stopped or failing play must leave the count alone.
 */
#include "platform/cd_audio.h"

#include "platform/audio_mixer.h"
#include "tests/support/shared/cd_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace platform {
namespace {

using test_support::cd_disc;
using test_support::cd_samples;

// The table goes through the drive's answer format and the parser instead of being filled in
// directly. The track list must not be empty, since the first and last numbers come from its front
// and back.
scsi::toc toc_of(const cd_disc& disc) {
  std::vector<test_support::toc_descriptor> d;
  for (const auto& t : disc.tracks)
    d.push_back({static_cast<std::uint8_t>(t.control), static_cast<std::uint8_t>(t.number), t.start});
  d.push_back({0x10, scsi::toc_leadout_track, disc.leadout});
  return *scsi::parse_toc(test_support::toc_answer(disc.tracks.front().number, disc.tracks.back().number, d));
}

// In small_disc track 1 is data and tracks 2, 3 and 4 start at sectors 100, 107 and 133, with the
// lead-out at 160, so 2..3 gives 100 to 133. A last track of zero or less means up to the end of
// the disc; a first track of 0, a last one past the disc's or a reversed range gives no spans.
TEST(cd_play_spans, cover_the_audio_tracks_of_the_range) {
  // Neighbouring audio tracks join into one span and a data track splits it: 1..4 gives 0 to 50
  // and 80 to 100.
  cd_disc mixed;  // audio, data, audio, audio
  mixed.tracks = {{1, 0x10, 0}, {2, 0x14, 50}, {3, 0x10, 80}, {4, 0x10, 90}};
  mixed.leadout = 100;
  struct row {
    cd_disc disc;
    std::int32_t from, to;
    std::vector<cd_sector_span> spans;
  } rows[] = {
      {test_support::small_disc(), 2, 3, {{100, 133}}},
      {test_support::small_disc(), 4, 0, {{133, 160}}},
      {test_support::small_disc(), 2, -5, {{100, 160}}},
      {test_support::small_disc(), 1, 0, {{100, 160}}},  // the data track left out
      {test_support::small_disc(), 1, 1, {}},            // data only
      {test_support::small_disc(), 3, 2, {}},
      {test_support::small_disc(), 0, 2, {}},
      {test_support::small_disc(), 5, 0, {}},
      {test_support::small_disc(), 2, 5, {}},
      {mixed, 1, 4, {{0, 50}, {80, 100}}},
      {mixed, 2, 3, {{80, 90}}},
  };
  for (const row& r : rows) EXPECT_EQ(cd_play_spans(toc_of(r.disc), r.from, r.to), r.spans) << r.from << ".." << r.to;
}

// The stream of the first drive of a fake disc, and its output pulled to the end.
struct rig {
  explicit rig(const cd_disc& disc) : fake(disc) {
    int error = -1;
    cd = cd_audio_stream::open(scsi::current_backend(), "/dev/sr0", error);
    EXPECT_EQ(error, cd_audio_ok);
  }
  std::vector<std::int16_t> pull(std::size_t max_frames) {
    return test_support::pull_blocks(
        *cd,
        [&](std::span<std::int16_t> block) {
          // The callback comes back with the block, and the puller has to run it; otherwise ends
          // would stay 0 and the pull would go on to max_frames.
          cd_pulled got = cd->pull(block);
          if (got.ended) got.ended();
        },
        [&] { return ends > 0; }, max_frames);
  }
  // Declared before cd, so the fake drive is there before the stream opens and is still there when
  // the stream is destroyed.
  test_support::fake_drive_scope fake;
  std::unique_ptr<cd_audio_stream> cd;
  int ends = 0;
};

TEST(cd_audio_stream, plays_exactly_the_range_then_reports_its_end_once) {
  struct row {
    std::int32_t from, to;
    std::int32_t lba, sectors;
  } rows[] = {
      {2, 3, 100, 33},  // two tracks, the third left alone
      {4, 0, 133, 27},  // to the lead-out
      {1, 2, 100, 7},   // the data track skipped
  };
  for (const row& r : rows) {
    rig t(test_support::small_disc());
    ASSERT_EQ(t.cd->play(r.from, r.to, [&] { ++t.ends; }), cd_audio_ok);
    const auto got = t.pull(100000);
    EXPECT_EQ(t.ends, 1) << r.from;
    EXPECT_EQ("", test_support::sound_then_silence(got, cd_samples(r.lba, r.sectors)));
    // Nothing more sounds, and the end is not reported again.
    std::vector<std::int16_t> after(1000, 7);
    EXPECT_EQ(t.cd->pull(after).frames, 0u);
    EXPECT_EQ(t.ends, 1);
  }
}

// Tracks 2 and 3 hold 400 sectors apiece from sector 150. At 588 frames a sector that is 470400
// frames, well under the pull's limit of 1000000.
TEST(cd_audio_stream, a_range_longer_than_the_read_ahead_comes_whole) {
  rig t(test_support::audio_disc(2, 400));
  ASSERT_EQ(t.cd->play(2, 3, [&] { ++t.ends; }), cd_audio_ok);
  const auto got = t.pull(1000000);
  EXPECT_EQ(t.ends, 1);
  EXPECT_EQ("", test_support::sound_then_silence(got, cd_samples(150, 800)));
}

TEST(cd_audio_stream, refuses_what_it_cannot_play) {
  cd_disc no_toc = test_support::small_disc();
  no_toc.extra = {"toc fail"};
  cd_disc data_only;
  data_only.tracks = {{1, 0x14, 0}};
  data_only.leadout = 500;
  struct row {
    cd_disc disc;
    std::int32_t from, to;
    int error;
  } rows[] = {
      {no_toc, 2, 0, cd_audio_no_disc},
      {data_only, 1, 0, cd_audio_no_audio},
      {test_support::small_disc(), 1, 1, cd_audio_no_audio},
      {test_support::small_disc(), 9, 0, cd_audio_no_audio},
  };
  for (const row& r : rows) {
    // Opening succeeds even when the table of contents cannot be read, as rig expects cd_audio_ok;
    // the refusal comes from play.
    rig t(r.disc);
    EXPECT_EQ(t.cd->play(r.from, r.to, [&] { ++t.ends; }), r.error);
    std::vector<std::int16_t> out(1000);
    EXPECT_EQ(t.cd->pull(out).frames, 0u);
    EXPECT_EQ(t.ends, 0);
  }
}

TEST(cd_audio_stream, opening_a_device_the_drive_lacks_fails) {
  test_support::fake_drive_scope fake(test_support::small_disc());
  int error = 0;
  EXPECT_EQ(cd_audio_stream::open(scsi::current_backend(), "/dev/sr7", error), nullptr);
  EXPECT_EQ(error, cd_audio_no_drive);
}

TEST(cd_audio_stream, a_stop_or_a_new_play_cuts_the_range_without_an_end) {
  rig t(test_support::audio_disc(2, 400));
  ASSERT_EQ(t.cd->play(2, 0, [&] { ++t.ends; }), cd_audio_ok);
  // The pull works in whole blocks, so 20000 frames become 20480. The range is far from finished
  // then, which makes the stop below a real cut.
  EXPECT_EQ(t.pull(20000).size() / 2, 20480u);
  t.cd->stop();
  std::vector<std::int16_t> out(1000);
  EXPECT_EQ(t.cd->pull(out).frames, 0u);
  // A stopped play stays silent; a new one starts at its own range.
  ASSERT_EQ(t.cd->play(3, 0, {}), cd_audio_ok);
  // This replaces the play just started, before anything was pulled from it. The sound must begin
  // at sector 550 with nothing left over from track 2.
  EXPECT_EQ(t.cd->play(3, 0, [&] { ++t.ends; }), cd_audio_ok);
  const auto got = t.pull(1000000);
  EXPECT_EQ("", test_support::sound_then_silence(got, cd_samples(550, 400)));
  EXPECT_EQ(t.ends, 1);
}

TEST(cd_audio_stream, a_read_that_keeps_failing_ends_the_range_without_an_end) {
  cd_disc disc = test_support::small_disc();
  disc.extra = {"fail 140 always"};
  rig t(disc);
  ASSERT_EQ(t.cd->play(2, 0, [&] { ++t.ends; }), cd_audio_ok);
  // Sectors 100 to 160 are the whole range, so the limit equals its length. No end is reported
  // here, and the limit is what stops the pull.
  const auto got = t.pull(60 * cd_frames_per_sector);
  EXPECT_EQ(t.ends, 0);
  // What was read before the bad sector sounds; the reads stop there.
  const std::int32_t good = 140 - 100 - (140 - 100) % cd_read_sectors;
  // Reads go cd_read_sectors at a time from sector 100, and a failed one yields none of its
  // sectors. With reads of 16, for example, the 40 good sectors would shrink to 32.
  EXPECT_EQ("", test_support::sound_then_silence(got, cd_samples(100, good)));
}

TEST(audio_mixer, sums_a_cd_and_the_wave_with_saturation) {
  rig t(test_support::small_disc());
  audio_mixer mixer;
  // The mixer needs a shared stream, so ownership leaves the rig and t.cd is null from here on.
  std::shared_ptr<cd_audio_stream> cd = std::move(t.cd);
  mixer.add_cd(cd);
  // Loud enough to clip against half the disc's samples, either way.
  mixer.play_wave({-30000, 30000, 12, -12}, true);
  ASSERT_EQ(cd->play(2, 2, [&] { ++t.ends; }), cd_audio_ok);
  // The mixer pulls the stream here and has to run the end callback itself, as the lambda does
  // not.
  const auto got = test_support::pull_blocks(
      *cd, [&](std::span<std::int16_t> block) { mixer.mix(block); }, [&] { return t.ends > 0; }, 100000);
  EXPECT_EQ(t.ends, 1);
  const auto disc = cd_samples(100, 7);
  ASSERT_GE(got.size(), disc.size());
  int clipped = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The wave is two stereo frames repeated, hence i % 4. A disc sample of -5000 with -30000 sums
    // to -35000 and must come out as -32768; past the disc's last sample the wave sounds alone.
    const std::int32_t wave = std::array<std::int32_t, 4>{-30000, 30000, 12, -12}[i % 4];
    const std::int32_t sum = (i < disc.size() ? disc[i] : 0) + wave;
    clipped += sum != std::clamp(sum, -32768, 32767);
    ASSERT_EQ(got[i], std::clamp(sum, -32768, 32767)) << i;
  }
  // Without enough clipped sums, a mixer that does not saturate could pass too.
  EXPECT_GT(clipped, 1000);
  mixer.remove_cd(cd.get());
}

TEST(audio_mixer, plays_a_wave_once_or_around_again) {
  struct row {
    bool loop;
    std::vector<std::int16_t> out;
  } rows[] = {
      {false, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0}},
      {true, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2}},
  };
  for (const row& r : rows) {
    audio_mixer mixer;
    mixer.play_wave({1, 2, 3, 4}, r.loop);
    std::vector<std::int16_t> out(10, 9);
    // Six samples do not fit a wave of four: looped, it breaks off after 1, 2 of the second round,
    // and the next call must go on with 3. The 9s put in beforehand show that silence is written
    // and not just left out.
    mixer.mix(std::span(out).first(6));
    mixer.mix(std::span(out).subspan(6));
    EXPECT_EQ(out, r.out) << r.loop;
    EXPECT_EQ(mixer.wave_sounding(), r.loop);
  }
  audio_mixer mixer;
  mixer.play_wave({5, 5}, true);
  mixer.stop_wave();
  std::vector<std::int16_t> out(4, 9);
  mixer.mix(out);
  EXPECT_EQ(out, std::vector<std::int16_t>(4, 0));
}

}  // namespace
}  // namespace platform
