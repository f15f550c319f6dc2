// Where the window program's sound comes from: the sound device's back end,
// or none. The headless runner records instead.
#pragma once

#include <memory>

#include "runner/core/audio_backend.h"

namespace vespra {

// The back end that plays on the sound device and the CD drives; null when
// there is none, and the game then runs silent.
std::unique_ptr<audio_backend> make_device_audio_backend();

}  // namespace vespra
