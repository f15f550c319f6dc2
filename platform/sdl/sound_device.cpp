/*
 * Opens the default SDL output at the mixer's format and lets SDL's audio thread pull samples from
 * the mixer until the object is destroyed.
 */
#include "platform/sdl/sound_device.h"

#include "platform/audio_mixer.h"

#include <SDL.h>

#include <span>

namespace platform {

namespace {

constexpr Uint16 buffer_frames = 2048;

// `length` is in bytes, the mixer's span in samples: 2048 stereo frames are 8192 bytes, or 4096
// samples.
void SDLCALL fill(void* mixer, Uint8* stream, int length) {
  static_cast<audio_mixer*>(mixer)->mix(
      std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)));
}

}  // namespace

std::unique_ptr<sound_device> sound_device::open(audio_mixer& mixer, std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = mix_rate;
  want.format = AUDIO_S16SYS;
  want.channels = mix_channels;
  want.samples = buffer_frames;
  want.callback = fill;
  want.userdata = &mixer;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL opens devices paused; the callback may run from here on.
  SDL_PauseAudioDevice(id, 0);
  return std::unique_ptr<sound_device>(new sound_device(id));
}

sound_device::~sound_device() {
  // Closing first ends the callbacks, which use the mixer.
  SDL_CloseAudioDevice(id_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform
