/*
 * Provides no sound back end: the factory returns null each time.
 */
#include "runner/app/device_audio.h"

namespace vespra {

std::unique_ptr<audio_backend> make_device_audio_backend() { return nullptr; }

}  // namespace vespra
