// A WAVE file from a game's data, decoded and converted for the mix.
#include "platform/sdl/wave_sound.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// SDL sizes some buffers by the file's numbers and checks for a null answer;
// under ASan an impossible calloc must give null as it does outside, not end the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto samples = platform::decode_wave(std::span<const std::uint8_t>(data, size), why);
  if (samples && samples->size() % 2 != 0) __builtin_trap();  // always whole stereo frames
  if (!samples && why.empty()) __builtin_trap();              // a refusal always says why
  return 0;
}
