/*
 * Plays wave sounds and CD audio through one mixer, which the sound device pulls from on its own
 * thread. cd_open hands out a number for each stream it opens, and the other CD calls find the
 * stream again by that number in cds_. Plays need an output and fail without one, while a CD can
 * be opened, stopped and closed regardless. The end sink must be set before a notifying play,
 * because cd_play copies it at that moment.
 */
#include "runner/audio/sdl_audio_backend.h"

#include "platform/scsi.h"
#include "platform/sdl/sound_device.h"
#include "platform/sdl/wave_sound.h"

#include <algorithm>

namespace vespra {

namespace scsi = platform::scsi;

sdl_audio_backend::sdl_audio_backend(output to) {
  if (to == output::pulled) {
    has_output_ = true;
    return;
  }
  device_ = platform::sound_device::open(mixer_, output_problem_);
  has_output_ = device_ != nullptr;
}

sdl_audio_backend::~sdl_audio_backend() {
  // The device's thread goes first: it pulls from the streams.
  device_.reset();
  for (auto& [id, cd] : cds_) {
    mixer_.remove_cd(cd.get());
    cd->stop();
  }
}

std::vector<std::string> sdl_audio_backend::cd_devices() {
  std::vector<std::string> paths;
  for (const auto& d : scsi::cd_rom_devices(scsi::current_backend().list())) paths.push_back(d.path);
  return paths;
}

int sdl_audio_backend::cd_open(const std::string& path, std::uint32_t& device) {
  const std::vector<std::string> listed = cd_devices();
  // Only a path in the current listing is opened; anything else is refused before a stream is
  // tried.
  if (std::find(listed.begin(), listed.end(), path) == listed.end()) return platform::cd_audio_no_drive;
  int error = 0;
  std::shared_ptr<platform::cd_audio_stream> cd = platform::cd_audio_stream::open(scsi::current_backend(), path, error);
  if (!cd) return error;
  // Numbers count up from 1 and cd_close does not give them back, so a late end report for a
  // closed CD does not match a newer one.
  device = next_device_++;
  mixer_.add_cd(cd);
  cds_.emplace(device, std::move(cd));
  return platform::cd_audio_ok;
}

platform::cd_audio_stream* sdl_audio_backend::cd_stream(std::uint32_t device) {
  auto it = cds_.find(device);
  return it == cds_.end() ? nullptr : it->second.get();
}

int sdl_audio_backend::cd_play(std::uint32_t device, std::int32_t from, std::int32_t to, bool notify,
                               std::uint64_t play) {
  platform::cd_audio_stream* cd = cd_stream(device);
  if (!cd) return platform::cd_audio_unknown_device;
  if (!has_output_) return platform::cd_audio_no_output;
  std::function<void()> on_end;
  // The callback holds copies of the sink and the numbers, not this object, so it can run on
  // another thread.
  if (notify && sink_) on_end = [sink = sink_, end = cd_end{device, play}] { sink(end); };
  return cd->play(from, to, std::move(on_end));
}

int sdl_audio_backend::cd_stop(std::uint32_t device) {
  platform::cd_audio_stream* cd = cd_stream(device);
  if (!cd) return platform::cd_audio_unknown_device;
  cd->stop();
  return platform::cd_audio_ok;
}

int sdl_audio_backend::cd_close(std::uint32_t device) {
  auto it = cds_.find(device);
  if (it == cds_.end()) return platform::cd_audio_unknown_device;
  mixer_.remove_cd(it->second.get());
  it->second->stop();
  cds_.erase(it);
  return platform::cd_audio_ok;
}

bool sdl_audio_backend::wave_play(const shared_string&, std::span<const std::uint8_t> sound, bool loop) {
  // The old sound stops first, so a missing output or a failed decode leaves silence.
  mixer_.stop_wave();
  if (!has_output_) return false;
  std::string why;
  auto samples = platform::decode_wave(sound, why);
  if (!samples) return false;
  mixer_.play_wave(std::move(*samples), loop);
  return true;
}

bool sdl_audio_backend::wave_stop() {
  mixer_.stop_wave();
  return true;
}

std::unique_ptr<audio_backend> make_sdl_audio_backend() { return std::make_unique<sdl_audio_backend>(); }

}  // namespace vespra
