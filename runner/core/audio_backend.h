// What the CD and wave players ask of the sound hardware. The SDL back end
// plays for real, the recording one writes a line per call (tests and the
// headless runner).
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vespra {

// A notifying CD play has run to its end. Reported on any thread.
struct cd_end {
  std::uint32_t device = 0;
  std::uint64_t play = 0;
};

// Runs a task on the GUI thread, later. Callable from any thread.
using gui_post = std::function<void(std::function<void()>)>;

class audio_backend {
 public:
  virtual ~audio_backend() = default;

  // The CD devices, as paths ("/dev/sr0"), in the order they are listed.
  virtual std::vector<std::string> cd_devices() = 0;
  // 0 and the device id (never 0), or an error code.
  virtual int cd_open(const std::string& path, std::uint32_t& device) = 0;
  // Plays tracks from..to (to 0 or less: to the end of the disc) without
  // waiting. With notify, reaching the end calls the end sink with the device
  // and play number. 0 or an error code.
  virtual int cd_play(std::uint32_t device, std::int32_t from, std::int32_t to, bool notify, std::uint64_t play) = 0;
  virtual int cd_stop(std::uint32_t device) = 0;
  virtual int cd_close(std::uint32_t device) = 0;
  // Where notifying plays report their end; set once, before the first play.
  virtual void set_cd_end_sink(std::function<void(cd_end)> sink) = 0;

  // Plays a whole WAVE file held by the caller until the next wave call.
  // `key` names it in diagnostics.
  virtual bool wave_play(const shared_string& key, std::span<const std::uint8_t> sound, bool loop) = 0;
  virtual bool wave_stop() = 0;
};

}  // namespace vespra
