#include "platform/sdl/wave_sound.h"

#include "common/byte_order.h"
#include "platform/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace platform {

namespace {

struct wav_buffer_free {
  void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};
struct stream_free {
  void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

// Twenty minutes at the mix rate: a sound held whole in memory is never longer.
constexpr std::uint64_t longest_frames = 20ull * 60 * mix_rate;

// SDL allocates a chunk by the length the file states before reading it, so
// a damaged length asks for gigabytes. A copy whose lengths end within the
// file, when any does not; the file itself otherwise.
std::span<const std::uint8_t> fit_chunk_lengths(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& copy) {
  auto fitted = [&]() -> std::uint8_t* {
    if (copy.empty()) copy.assign(file.begin(), file.end());
    return copy.data();
  };
  std::size_t at = 0;
  if (file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 && std::memcmp(file.data() + 8, "WAVE", 4) == 0) {
    if (common::read_le32(file.data() + 4) > file.size() - 8)
      common::store_le32(fitted() + 4, static_cast<std::uint32_t>(file.size() - 8));
    at = 12;
  } else if (file.size() >= 4 && std::memcmp(file.data(), "WAVE", 4) == 0) {
    at = 4;  // SDL takes a file that lost its RIFF head too
  } else {
    return file;
  }
  while (at + 8 <= file.size()) {
    const std::uint64_t length = common::read_le32(file.data() + at + 4);
    const std::size_t there = file.size() - at - 8;
    if (length > there) {
      common::store_le32(fitted() + at + 4, static_cast<std::uint32_t>(there));
      break;
    }
    at += 8 + length + (length & 1);
  }
  return copy.empty() ? file : std::span<const std::uint8_t>(copy);
}

}  // namespace

std::optional<std::vector<std::int16_t>> decode_wave(std::span<const std::uint8_t> file, std::string& why) {
  if (file.size() > std::size_t(std::numeric_limits<int>::max())) {
    why = "too large";
    return std::nullopt;
  }
  std::vector<std::uint8_t> copy;
  file = fit_chunk_lengths(file, copy);
  SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
  if (!rw) {
    why = SDL_GetError();
    return std::nullopt;
  }
  SDL_AudioSpec spec{};
  Uint8* raw = nullptr;
  Uint32 raw_length = 0;
  // The 1 closes the memory reader whatever happens.
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &raw, &raw_length)) {
    why = SDL_GetError();
    return std::nullopt;
  }
  std::unique_ptr<Uint8, wav_buffer_free> held(raw);
  const std::size_t frame_bytes = std::size_t(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  if (frame_bytes == 0 || spec.freq <= 0) {
    why = "no sound format";
    return std::nullopt;
  }
  const std::uint64_t in_frames = raw_length / frame_bytes;
  const std::uint64_t out_frames = (in_frames * mix_rate + std::uint64_t(spec.freq) / 2) / std::uint64_t(spec.freq);
  if (out_frames > longest_frames) {
    why = "longer than twenty minutes";
    return std::nullopt;
  }
  std::unique_ptr<SDL_AudioStream, stream_free> stream(
      SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS, mix_channels, mix_rate));
  if (!stream) {
    why = SDL_GetError();
    return std::nullopt;
  }
  // The resampler holds the last few input frames back even through a flush:
  // silence after the sound pushes them out, and the length is cut back after.
  const std::vector<Uint8> tail((std::size_t(spec.freq) / 4 + 1024) * frame_bytes, spec.silence);
  if (SDL_AudioStreamPut(stream.get(), raw, static_cast<int>(in_frames * frame_bytes)) != 0 ||
      SDL_AudioStreamPut(stream.get(), tail.data(), static_cast<int>(tail.size())) != 0 ||
      SDL_AudioStreamFlush(stream.get()) != 0) {
    why = SDL_GetError();
    return std::nullopt;
  }
  std::vector<std::int16_t> samples(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream.get())) /
                                    sizeof(std::int16_t));
  const int got = SDL_AudioStreamGet(stream.get(), samples.data(), static_cast<int>(samples.size() * 2));
  if (got < 0) {
    why = SDL_GetError();
    return std::nullopt;
  }
  const std::size_t whole = static_cast<std::size_t>(got) / sizeof(std::int16_t) / mix_channels * mix_channels;
  samples.resize(std::min<std::size_t>(whole, out_frames * mix_channels));
  return samples;
}

}  // namespace platform
