// The sound output's work for 10 s of audio, beside memcpy of the same bytes:
// mixing a looping wave with a CD range read from the fake drive (and the wave
// alone), in the device's blocks of 2,048 frames, and converting a 22,050 Hz
// mono wave of that length to the mix format. Prints each as a ratio to memcpy
// and as a share of real time.
#include "platform/audio_mixer.h"
#include "platform/cd_audio.h"
#include "platform/sdl/wave_sound.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/wave_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main() {
  constexpr double seconds = 10;
  constexpr std::size_t frames = std::size_t(seconds * platform::mix_rate);
  constexpr std::size_t block = 2048;
  const std::size_t bytes = frames * platform::mix_channels * sizeof(std::int16_t);
  constexpr std::int32_t sectors = std::int32_t(frames / platform::cd_frames_per_sector) + 1;

  test_support::fake_drive_scope fake(test_support::audio_disc(1, sectors + 10));
  std::vector<std::int16_t> source(frames * platform::mix_channels), out(frames * platform::mix_channels);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::int16_t>(i * 7919);
  const std::vector<std::int16_t> wave(source.begin(), source.begin() + 2 * 30000);

  // The CD read by its thread as the blocks are pulled, as the device would.
  platform::audio_mixer mixer;
  int error = 0;
  std::shared_ptr<platform::cd_audio_stream> cd =
      platform::cd_audio_stream::open(platform::scsi::current_backend(), "/dev/sr0", error);
  if (!cd) {
    std::fprintf(stderr, "audio_mix_bench: the fake drive did not open\n");
    return 1;
  }
  mixer.add_cd(cd);
  bool ok = true;
  const auto [mix, copy] = test_support::best_of_turns(
      5,
      [&] {
        mixer.play_wave(wave, true);
        ok = ok && cd->play(2, 2, {}) == platform::cd_audio_ok;
      },
      [&] {
        for (std::size_t at = 0; at < frames; at += block) {
          const std::size_t n = std::min(block, frames - at);
          cd->wait_buffered(n, std::chrono::seconds(10));
          mixer.mix(std::span(out).subspan(at * 2, n * 2));
        }
      },
      [&] { std::memcpy(out.data(), source.data(), bytes); });
  mixer.remove_cd(cd.get());
  // The sum alone: the wave with no CD to wait for.
  const double sum_only = test_support::best_of(
      5, [&] { mixer.play_wave(wave, true); },
      [&] {
        for (std::size_t at = 0; at < frames; at += block)
          mixer.mix(std::span(out).subspan(at * 2, std::min(block, frames - at) * 2));
      });

  test_support::wave_options mono;
  mono.channels = 1;
  mono.rate = 22050;
  const std::string file_text = test_support::make_wave(
      test_support::pcm16_bytes(std::vector<std::int16_t>(source.begin(), source.begin() + frames / 2)), mono);
  const std::vector<std::uint8_t> file(file_text.begin(), file_text.end());
  std::size_t converted = 0;
  const double convert = test_support::best_of(5, [&] {
    std::string why;
    const auto samples = platform::decode_wave(file, why);
    converted = samples ? samples->size() / 2 : 0;
  });
  ok = ok && converted == frames;
  if (!ok) {
    std::fprintf(stderr, "audio_mix_bench: a play or the conversion failed (%zu frames)\n", converted);
    return 1;
  }
  std::printf("mix of CD and wave, %.0f s (%.1f MB): %.4f s, memcpy %.5f s, ratio %.1f, %.3f%% of real time\n", seconds,
              bytes / 1e6, mix, copy, mix / copy, 100 * mix / seconds);
  std::printf("mix of the wave alone, %.0f s: %.4f s, ratio %.1f to memcpy\n", seconds, sum_only, sum_only / copy);
  std::printf(
      "wave conversion 22,050 Hz mono to the mix format, %.0f s: %.4f s, ratio %.1f to memcpy, %.3f%% of real "
      "time\n",
      seconds, convert, convert / copy, 100 * convert / seconds);
  return 0;
}
