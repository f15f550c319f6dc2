// The one sound device, opened through SDL at the mix format; its thread
// asks the mixer for every buffer. SDL converts for hardware that wants
// another format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class audio_mixer;

class sound_device {
 public:
  // Opens the default device and starts it; nullptr, with SDL's reason in
  // `why`, when there is none. The mixer must outlive the device.
  static std::unique_ptr<sound_device> open(audio_mixer& mixer, std::string& why);
  // Stops the device's thread before the mixer can go.
  ~sound_device();
  sound_device(const sound_device&) = delete;
  sound_device& operator=(const sound_device&) = delete;

 private:
  explicit sound_device(std::uint32_t id) : id_(id) {}
  std::uint32_t id_;
};

}  // namespace platform
