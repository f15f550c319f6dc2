/*
 * Plays CD ranges and waves through the audio players on the SDL back end, with a fake disc in
 * place of a drive, and compares the mixed samples with the expected ones. In pulled mode the test
 * asks the mixer for blocks itself, which makes the output repeatable; two tests open an SDL
 * device instead. Ends of playback arrive as tasks in a locked queue, and nothing reacts to them
 * until the test drains it. That lets a test count the reports first and then see what the player
 * does with them.
 */
#include "runner/audio/sdl_audio_backend.h"

#include "runner/core/file_serializer.h"
#include "runner/core/players.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/scoped_env.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::cd_samples;

// Interleaved stereo samples repeating `frame` `count` times.
std::vector<std::int16_t> repeated(std::int16_t left, std::int16_t right, std::size_t count) {
  // The result holds two values per frame: 500 frames make 1000 samples, left at even and right at
  // odd positions.
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < count; ++i) v.insert(v.end(), {left, right});
  return v;
}

// The players on the SDL back end over the fake disc, the mix pulled by the
// test and the GUI thread's queue drained by hand.
struct rig {
  explicit rig(sdl_audio_backend::output to = sdl_audio_backend::output::pulled)
      : fake(test_support::small_disc()), backend(to) {
    files.base_dir = folder.path();
    files.add_game_sources();
    // The dummy device's thread posts too.
    players.emplace(backend, files, [this](std::function<void()> task) {
      std::lock_guard hold(posting);
      posted.push_back(std::move(task));
    });
  }
  // The stream is looked up by the id of the player's open device, so the tests open the drive
  // before they pull.
  platform::cd_audio_stream& stream() { return *backend.cd_stream(players->cd.device_id()); }
  // The mix, block by block, until an end is posted or `max_frames`.
  std::vector<std::int16_t> pull(std::size_t max_frames) {
    // A task still waiting in the queue also ends the pull, so drain before pulling again after an
    // end.
    return test_support::pull_blocks(
        stream(), [&](std::span<std::int16_t> block) { backend.mixer().mix(block); }, [&] { return posts() > 0; },
        max_frames);
  }
  std::size_t posts() {
    std::lock_guard hold(posting);
    return posted.size();
  }
  void drain() {
    // The queue is swapped out under the lock and run without it. A task may start playback and
    // post again, and taking the same std::mutex twice on one thread would hang.
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard hold(posting);
      tasks.swap(posted);
    }
    for (auto& task : tasks) task();
  }

  test_support::scratch_folder folder;
  test_support::fake_drive_scope fake;
  file_serializer files;
  sdl_audio_backend backend;
  std::mutex posting;
  std::deque<std::function<void()>> posted;
  // Declared last, so the players are destroyed first, while the back end, queue and mutex they
  // use still exist. Being optional, they can be built after the sources are added and dropped
  // early by a test.
  std::optional<audio_players> players;
};

// Tracks 2 to 3 cover sectors 100 to 132, and track 4 the 27 sectors from 133. An end is posted
// only for a looping range, because there the player has to start it again.
TEST(sdl_audio_backend, plays_cd_ranges_of_the_disc_and_reports_their_end_once) {
  struct row {
    std::int32_t from, to;
    bool loop;
    std::int32_t lba, sectors;
    std::size_t ends;
  } rows[] = {
      {2, 3, true, 100, 33, 1},
      {4, 0, true, 133, 27, 1},  // to the lead-out
      {4, 0, false, 133, 27, 0},
  };
  for (const row& r : rows) {
    rig t;
    ASSERT_TRUE(t.players->cd.open_device(""));
    ASSERT_TRUE(t.players->cd_play(r.from, r.to, r.loop));
    // A sector holds 44100 / 75 = 588 frames. Asking for 20 sectors more than the range leaves
    // room to see silence after it.
    const auto got = t.pull(std::size_t(r.sectors + 20) * 588);
    EXPECT_EQ("", test_support::sound_then_silence(got, cd_samples(r.lba, r.sectors)));
    // The stream stays silent, and the end is not reported again.
    std::vector<std::int16_t> after(2 * 4096, 1);
    for (int i = 0; i < 3; ++i) t.backend.mixer().mix(after);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(t.posts(), r.ends) << r.from << ".." << r.to;
    t.drain();
    if (r.loop) {
      // The player plays the range again from its start.
      EXPECT_EQ(t.players->cd.from_track(), r.from);
      const auto again = t.pull(2000);
      // The comparison reads as many reference samples as were pulled, so the reference must be
      // the longer one: 7 sectors give 4116 frames.
      EXPECT_TRUE(std::equal(again.begin(), again.end(), cd_samples(r.lba, 7).begin()));
    }
  }
}

TEST(sdl_audio_backend, a_stop_mid_range_reports_nothing) {
  rig t;
  ASSERT_TRUE(t.players->cd.open_device("/dev/sr0"));
  ASSERT_TRUE(t.players->cd_play(2, 0, true));
  // The pull works in whole blocks, so 8000 frames become 8192, two samples each.
  EXPECT_EQ(t.pull(8000).size(), 2u * 8192);
  ASSERT_TRUE(t.players->cd_stop());
  // The range runs from sector 100 to 159, which is 60 * 588 = 35280 frames. Together with the
  // 8192 already pulled this goes past its end, where a stop that was not honoured would have
  // posted.
  const auto after = t.pull(30000);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(t.posts(), 0u);
}

TEST(sdl_audio_backend, mixes_the_wave_and_the_cd_to_their_saturating_sum) {
  rig t;
  // Opposite to the disc's samples, so that most of them clip.
  t.folder.write("unpack/se/loud.wav",
                 test_support::make_wave(test_support::pcm16_bytes(repeated(-30000, 30000, 500))));
  ASSERT_TRUE(t.players->cd.open_device(""));
  ASSERT_TRUE(t.players->wave_play("se/loud.wav", true));
  ASSERT_TRUE(t.players->cd_play(2, 2, true));
  const auto got = t.pull(100000);
  const auto disc = cd_samples(100, 7);
  ASSERT_GE(got.size(), disc.size());
  std::size_t clipped = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The looping wave sounds throughout, while the disc adds nothing once track 2 is over. A disc
    // sample of 10000 on the right would give 40000, which must come out as 32767 and not wrap
    // round.
    const std::int32_t sum = std::int32_t(i < disc.size() ? disc[i] : 0) + (i % 2 ? 30000 : -30000);
    const std::int32_t want = std::clamp(sum, -32768, 32767);
    clipped += want != sum;
    ASSERT_EQ(got[i], want) << i;
  }
  // Guards the test itself: unless more than half of the disc's samples clip, the comparison says
  // little about saturation.
  EXPECT_GT(clipped, disc.size() / 2);
  // A wave played once ends by itself; the CD's end still comes once.
  EXPECT_EQ(t.posts(), 1u);
  ASSERT_TRUE(t.players->wave_play("se/loud.wav", false));
  // Each block is 600 frames and the wave only 500, so it runs out within the first.
  std::vector<std::int16_t> block(2 * 600);
  t.backend.mixer().mix(block);
  t.backend.mixer().mix(block);
  EXPECT_FALSE(t.backend.mixer().wave_sounding());
}

TEST(sdl_audio_backend, without_a_sound_device_plays_fail_and_the_game_goes_on) {
  // Set before the rig is built, because the back end looks for its device on construction.
  test_support::scoped_env driver("SDL_AUDIODRIVER", "no-such-driver");
  test_support::log_capture log;
  rig t(sdl_audio_backend::output::device);
  t.folder.write("unpack/se/chime.wav", test_support::make_wave(test_support::pcm16_bytes(repeated(1, 2, 100))));
  EXPECT_FALSE(t.backend.has_output());
  EXPECT_FALSE(t.backend.output_problem().empty());
  ASSERT_TRUE(t.players->cd.open_device(""));
  EXPECT_FALSE(t.players->cd_play(2, 0, true));
  EXPECT_FALSE(t.players->wave_play("se/chime.wav", false));
  EXPECT_FALSE(t.players->wave.holds_sound());
  // Stopping succeeds although nothing was started, so a game script can go on without sound.
  EXPECT_TRUE(t.players->cd_stop());
  EXPECT_TRUE(t.players->wave_stop());
  EXPECT_NE(log.text().find("error : cd player::play - play error(4)\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("error : wave player::play - play error\n"), std::string::npos) << log.text();
  EXPECT_EQ(t.posts(), 0u);
}

TEST(sdl_audio_backend, opens_only_listed_drives_and_plays_on_the_dummy_device) {
  test_support::log_capture log;
  rig t(sdl_audio_backend::output::device);
  t.folder.write("unpack/se/chime.wav", test_support::make_wave(test_support::pcm16_bytes(repeated(1, 2, 100))));
  ASSERT_TRUE(t.backend.has_output()) << t.backend.output_problem();
  EXPECT_EQ(t.backend.cd_devices(), std::vector<std::string>{"/dev/sr0"});
  std::uint32_t id = 0;
  // Asked directly, the back end returns a code for an unlisted drive; through the player the
  // refusal becomes false and a line in the log.
  EXPECT_EQ(t.backend.cd_open("/dev/sr1", id), platform::cd_audio_no_drive);
  EXPECT_FALSE(t.players->cd.open_device("D:"));
  EXPECT_NE(log.text().find("error : cd player::open device - bad type(1)\n"), std::string::npos) << log.text();
  ASSERT_TRUE(t.players->cd.open_device(""));
  EXPECT_TRUE(t.players->cd_play(2, 0, true));
  EXPECT_TRUE(t.players->wave_play("se/chime.wav", true));
  // The players and the back end go while the device plays: nothing comes back.
  t.players.reset();
  EXPECT_EQ(t.posts(), 0u);
}

TEST(sdl_audio_backend, a_wave_sdl_does_not_take_is_a_play_error) {
  test_support::log_capture log;
  rig t;
  // The bytes begin like a wave file but hold no usable chunks, so the failure comes when SDL
  // loads them and not from a missing file.
  t.folder.write("unpack/se/bad.wav", "RIFF....WAVEjunk");
  EXPECT_FALSE(t.players->wave_play("se/bad.wav", false));
  EXPECT_NE(log.text().find("error : wave player::play - play error\n"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace vespra
