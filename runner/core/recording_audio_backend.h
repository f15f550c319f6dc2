// A back end that plays nothing and writes one line per call: "cd open PATH",
// "cd play FROM TO" (+ " notify"), "cd stop", "cd close",
// "wave play KEY BYTES loop|once", "wave stop".
#pragma once

#include "runner/core/audio_backend.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace vespra {

class recording_audio_backend : public audio_backend {
 public:
  // Every line goes to `out`, as it happens.
  explicit recording_audio_backend(std::function<void(const std::string&)> out) : out_(std::move(out)) {}

  std::vector<std::string> cd_devices() override { return devices; }
  int cd_open(const std::string& path, std::uint32_t& device) override;
  int cd_play(std::uint32_t device, std::int32_t from, std::int32_t to, bool notify, std::uint64_t play) override;
  int cd_stop(std::uint32_t device) override;
  int cd_close(std::uint32_t device) override;
  void set_cd_end_sink(std::function<void(cd_end)> sink) override { sink_ = std::move(sink); }
  bool wave_play(const shared_string& key, std::span<const std::uint8_t> sound, bool loop) override;
  bool wave_stop() override;

  // The notifying play that runs reaches its end; false when none runs.
  bool end_play();

  std::vector<std::string> devices{"/dev/sr0"};
  // Calls that fail: "cd open", "cd play", "cd stop", "cd close", "wave play", "wave stop".
  std::set<std::string> failing;

 private:
  bool fails(const char* call, const std::string& line);

  std::function<void(const std::string&)> out_;
  std::function<void(cd_end)> sink_;
  std::uint32_t next_device_ = 1;
  std::optional<cd_end> notifying_;
};

}  // namespace vespra
