/*
 * Sums what each CD stream and the one wave give into 32-bit totals, then narrows them to 16 bits.
 * One mutex guards the sources and the scratch buffers, so sources can change while another thread
 * mixes. End callbacks are gathered under that lock and run after it is released.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace platform {

void audio_mixer::add_cd(std::shared_ptr<cd_audio_stream> cd) {
  std::lock_guard hold(lock_);
  cds_.push_back(std::move(cd));
}

void audio_mixer::remove_cd(const cd_audio_stream* cd) {
  std::lock_guard hold(lock_);
  std::erase_if(cds_, [cd](const auto& c) { return c.get() == cd; });
}

void audio_mixer::play_wave(std::vector<std::int16_t> samples, bool loop) {
  std::lock_guard hold(lock_);
  wave_ = std::move(samples);
  wave_at_ = 0;
  wave_loop_ = loop;
}

void audio_mixer::stop_wave() {
  std::lock_guard hold(lock_);
  wave_.clear();
  wave_at_ = 0;
  wave_loop_ = false;
}

bool audio_mixer::wave_sounding() const {
  std::lock_guard hold(lock_);
  return wave_at_ < wave_.size();
}

void audio_mixer::mix(std::span<std::int16_t> out) {
  std::vector<std::function<void()>> ended;
  {
    std::lock_guard hold(lock_);
    // Whole stereo frames only: 7 samples give n = 6, and the last one is zeroed below.
    const std::size_t n = out.size() / mix_channels * mix_channels;
    sum_.assign(n, 0);
    part_.resize(n);
    for (const auto& cd : cds_) {
      cd_pulled got = cd->pull(std::span(part_.data(), n));
      // Stop at the frames pulled, as part_ may hold older samples beyond them.
      for (std::size_t i = 0; i < got.frames * mix_channels; ++i) sum_[i] += part_[i];
      if (got.ended) ended.push_back(std::move(got.ended));
    }
    // A looping sound wraps within the one buffer; a short sound may wrap many times.
    for (std::size_t i = 0; i < n && !wave_.empty();) {
      if (wave_at_ >= wave_.size()) {
        if (!wave_loop_) break;
        wave_at_ = 0;
      }
      // A looping wave of 4 samples fills n = 10 in runs of 4, 4 and 2, leaving wave_at_ at 2 for
      // the next call.
      const std::size_t run = std::min(n - i, wave_.size() - wave_at_);
      for (std::size_t k = 0; k < run; ++k) sum_[i + k] += wave_[wave_at_ + k];
      i += run;
      wave_at_ += run;
    }
    constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(std::clamp(sum_[i], low, high));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::int16_t{0});
  }
  // Outside the lock, so a callback may call the mixer without deadlocking.
  for (auto& e : ended) e();
}

}  // namespace platform
