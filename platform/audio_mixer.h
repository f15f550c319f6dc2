// The one sound output's mix: every open CD stream and the wave sound, summed
// with saturation into 44,100 Hz stereo 16-bit frames. Pure: the sound device
// only calls mix() from its thread, and tests call it themselves.
#pragma once

#include "platform/cd_audio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

inline constexpr int mix_rate = 44100;
inline constexpr int mix_channels = 2;

class audio_mixer {
 public:
  void add_cd(std::shared_ptr<cd_audio_stream> cd);
  void remove_cd(const cd_audio_stream* cd);

  // Interleaved stereo samples at the mix rate; replaces the wave playing.
  void play_wave(std::vector<std::int16_t> samples, bool loop);
  void stop_wave();
  // A wave sound is still sounding (a sound played once ends by itself).
  bool wave_sounding() const;

  // Fills `out` (interleaved left, right) with the sum of every source; runs
  // the end callbacks of CD ranges that gave their last frame.
  void mix(std::span<std::int16_t> out);

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<cd_audio_stream>> cds_;
  std::vector<std::int16_t> wave_;
  std::size_t wave_at_ = 0;
  bool wave_loop_ = false;
  std::vector<std::int32_t> sum_;
  std::vector<std::int16_t> part_;
};

}  // namespace platform
