/*
 * Writes each call as a line and answers with success unless the call's name is in the failing
 * set. A play with notify stays pending until end_play hands it to the sink, or until a later
 * successful play, stop or close drops it.
 */
#include "runner/core/recording_audio_backend.h"

namespace vespra {

namespace {
// What a failing call reports, in the place of a device's error code.
constexpr int recorded_failure = 1;
}  // namespace

// The line goes out before the failure is decided, so failing calls are recorded too.
bool recording_audio_backend::fails(const char* call, const std::string& line) {
  out_(line);
  return failing.contains(call);
}

int recording_audio_backend::cd_open(const std::string& path, std::uint32_t& device) {
  if (fails("cd open", "cd open " + path)) return recorded_failure;
  device = next_device_++;
  return 0;
}

int recording_audio_backend::cd_play(std::uint32_t device, std::int32_t from, std::int32_t to, bool notify,
                                     std::uint64_t play) {
  std::string line = "cd play " + std::to_string(from) + " " + std::to_string(to) + (notify ? " notify" : "");
  if (fails("cd play", line)) return recorded_failure;
  // Reached only on success: a failing play leaves an earlier notifying play pending.
  notifying_.reset();
  if (notify) notifying_ = cd_end{device, play};
  return 0;
}

int recording_audio_backend::cd_stop(std::uint32_t) {
  if (fails("cd stop", "cd stop")) return recorded_failure;
  notifying_.reset();
  return 0;
}

int recording_audio_backend::cd_close(std::uint32_t) {
  if (fails("cd close", "cd close")) return recorded_failure;
  notifying_.reset();
  return 0;
}

bool recording_audio_backend::wave_play(const shared_string& key, std::span<const std::uint8_t> sound, bool loop) {
  std::string line = "wave play " + key.str() + " " + std::to_string(sound.size()) + (loop ? " loop" : " once");
  return !fails("wave play", line);
}

bool recording_audio_backend::wave_stop() { return !fails("wave stop", "wave stop"); }

bool recording_audio_backend::end_play() {
  if (!notifying_ || !sink_) return false;
  cd_end end = *notifying_;
  // Reset before the sink runs, so that a notifying play started from inside the sink is not wiped
  // afterwards.
  notifying_.reset();
  sink_(end);
  return true;
}

}  // namespace vespra
