/*
 * Checks that decode_wave turns a WAVE file held in memory into interleaved 16-bit stereo at
 * 44,100 Hz, or refuses it with a reason. The files come from make_wave, which combines sample
 * bytes with wave_options for the format, extra chunks and a false data length. The last test
 * opens a sound_device on a mixer, with SDL's driver chosen through the environment.
 */
#include "platform/sdl/wave_sound.h"

#include "platform/audio_mixer.h"
#include "platform/sdl/sound_device.h"
#include "tests/support/shared/scoped_env.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A sawtooth that restarts every 1,000 values. With step 31 it runs from -16000 to 999 * 31 -
// 16000 = 14969; steps up to 48 stay within 16 bits.
std::vector<std::int16_t> ramp(std::size_t n, int step) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(int(i % 1000) * step - 16000);
  return v;
}

TEST(decode_wave, gives_the_mix_format_at_the_length_of_the_sound) {
  test_support::wave_options mono_8k;
  mono_8k.channels = 1;
  mono_8k.rate = 8000;
  test_support::wave_options mono_8bit;
  mono_8bit.channels = 1;
  mono_8bit.bits = 8;
  mono_8bit.rate = 22050;
  test_support::wave_options padded;
  // The body is three bytes long, and RIFF pads chunks to an even length, so a reader must step
  // over the pad byte to find the format chunk.
  padded.before_fmt = {{"LIST", "odd"}};
  padded.after_data = {{"cue ", std::string(12, 'c')}};
  test_support::wave_options overlong;
  // Far more than the 400 bytes present; the 100 frames that are there must still come out.
  overlong.data_size_field = 0xFF1000C8;
  // The same 8,000 samples are 4,000 frames as stereo, but as mono at 8 kHz they last one second
  // and become 44,100 frames.
  struct row {
    const char* name;
    std::string data;
    test_support::wave_options options;
    std::size_t frames;    // at 44,100 Hz
    // Cutting 8 removes "RIFF" and its size field, so the data begins at "WAVE".
    std::size_t head = 0;  // bytes cut from the front
  } rows[] = {
      {"stereo at the mix rate", test_support::pcm16_bytes(ramp(8000, 31)), {}, 4000},
      {"8 kHz mono, one second", test_support::pcm16_bytes(ramp(8000, 31)), mono_8k, 44100},
      {"8-bit mono at 22,050 Hz, half a second", std::string(11025, '\x90'), mono_8bit, 22050},
      {"chunks around the sound", test_support::pcm16_bytes(ramp(200, 7)), padded, 100},
      {"a data length past the end of the file", test_support::pcm16_bytes(ramp(200, 7)), overlong, 100},
      {"the same without its RIFF head", test_support::pcm16_bytes(ramp(200, 7)), overlong, 100, 8},
  };
  for (const row& r : rows) {
    std::string why;
    const auto got = decode_wave(bytes_of(test_support::make_wave(r.data, r.options).substr(r.head)), why);
    ASSERT_TRUE(got) << r.name << ": " << why;
    // The resampler may round at the very end; a frame is 23 microseconds.
    EXPECT_NEAR(double(got->size() / 2), double(r.frames), 2.0) << r.name;
  }
}

TEST(decode_wave, keeps_samples_that_need_no_conversion) {
  // These are 1,000 stereo frames already in the mix format, so the result must match exactly,
  // without the two-frame tolerance used for converted sounds.
  const auto samples = ramp(2000, 29);
  std::string why;
  const auto got = decode_wave(bytes_of(test_support::make_wave(test_support::pcm16_bytes(samples))), why);
  ASSERT_TRUE(got) << why;
  EXPECT_EQ(*got, samples);
}

TEST(decode_wave, puts_a_mono_sample_on_both_sides) {
  test_support::wave_options mono;
  mono.channels = 1;
  std::string why;
  const auto got = decode_wave(bytes_of(test_support::make_wave(test_support::pcm16_bytes(ramp(500, 17)), mono)), why);
  ASSERT_TRUE(got) << why;
  // 500 mono samples become 1,000 values; the even size also keeps i + 1 in range below.
  ASSERT_EQ(got->size(), 1000u);
  for (std::size_t i = 0; i < got->size(); i += 2) ASSERT_EQ((*got)[i], (*got)[i + 1]) << i;
}

TEST(decode_wave, refuses_what_is_not_a_wave_it_can_read) {
  test_support::wave_options unknown_format;
  unknown_format.format_tag = 0x55;      // MPEG layer 3
  test_support::wave_options one_hertz;  // 2,000 bytes would last over half an hour
  one_hertz.channels = 1;
  one_hertz.bits = 8;
  one_hertz.rate = 1;
  const std::string sound = test_support::pcm16_bytes(ramp(100, 3));
  // Cut to 12 bytes, this keeps the RIFF head and the "WAVE" tag but no chunk.
  const std::string whole = test_support::make_wave(sound);
  struct row {
    const char* name;
    std::string file;
    const char* why = "";  // our own reason, where SDL took the file
  } rows[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + whole.substr(4)},
      {"head only", whole.substr(0, 12)},
      {"a format SDL does not decode", test_support::make_wave(sound, unknown_format)},
      {"longer than a held sound can be", test_support::make_wave(std::string(2000, '\x80'), one_hertz),
       "longer than twenty minutes"},
  };
  for (const row& r : rows) {
    std::string why;
    EXPECT_FALSE(decode_wave(bytes_of(r.file), why)) << r.name;
    EXPECT_FALSE(why.empty()) << r.name;
    // Rows without a fixed text only need some reason, so SDL's own wording is not pinned down.
    if (*r.why) {
      EXPECT_EQ(why, r.why) << r.name;
    }
  }
}

TEST(sound_device, opens_on_the_dummy_driver_and_not_without_one) {
  // Declared first so that it outlives the device opened on it.
  audio_mixer mixer;
  {
    // Leaving the block destroys the device first and then this setting, before the second driver
    // name is set.
    test_support::scoped_env driver("SDL_AUDIODRIVER", "dummy");
    std::string why;
    auto device = sound_device::open(mixer, why);
    EXPECT_NE(device, nullptr) << why;
  }
  test_support::scoped_env driver("SDL_AUDIODRIVER", "no-such-driver");
  std::string why;
  EXPECT_EQ(sound_device::open(mixer, why), nullptr);
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace platform
