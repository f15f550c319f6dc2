// The players' real back end: SDL's sound device for both outputs, the CD
// read sector by sector over platform/scsi. The window program makes one with
// make_sdl_audio_backend(); the headless run keeps the recording back end.
#pragma once

#include "platform/audio_mixer.h"
#include "runner/core/audio_backend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {
class sound_device;
}

namespace vespra {

class sdl_audio_backend : public audio_backend {
 public:
  // Where the mix goes: the sound device, or nowhere until the caller pulls
  // it from mixer() (tests).
  enum class output { device, pulled };

  // Without a sound device every play fails; the CD can still be opened.
  explicit sdl_audio_backend(output to = output::device);
  // Stops and closes everything without reporting anything.
  ~sdl_audio_backend() override;

  std::vector<std::string> cd_devices() override;
  int cd_open(const std::string& path, std::uint32_t& device) override;
  int cd_play(std::uint32_t device, std::int32_t from, std::int32_t to, bool notify, std::uint64_t play) override;
  int cd_stop(std::uint32_t device) override;
  int cd_close(std::uint32_t device) override;
  void set_cd_end_sink(std::function<void(cd_end)> sink) override { sink_ = std::move(sink); }
  bool wave_play(const shared_string& key, std::span<const std::uint8_t> sound, bool loop) override;
  bool wave_stop() override;

  bool has_output() const { return has_output_; }
  // SDL's reason when the device did not open.
  const std::string& output_problem() const { return output_problem_; }
  platform::audio_mixer& mixer() { return mixer_; }
  // The open CD's stream, or nullptr.
  platform::cd_audio_stream* cd_stream(std::uint32_t device);

 private:
  platform::audio_mixer mixer_;
  std::unique_ptr<platform::sound_device> device_;
  bool has_output_ = false;
  std::string output_problem_;
  std::function<void(cd_end)> sink_;
  std::map<std::uint32_t, std::shared_ptr<platform::cd_audio_stream>> cds_;
  std::uint32_t next_device_ = 1;
};

// The back end for a program with a window: plays on the default sound
// device, or fails every play when there is none.
std::unique_ptr<audio_backend> make_sdl_audio_backend();

}  // namespace vespra
