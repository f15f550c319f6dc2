// vespra-window: plays a game in its window. vespra hands every start that is
// no headless run, help or usage error over to it (same process, same argv),
// so that only this image links the window toolkit and the sound device.
#include "platform/environment.h"
#include "platform/part_files.h"
#include "platform/runner_host.h"
#include "platform/ui.h"
#include "runner/app/headless_options.h"
#include "runner/app/main_program.h"
#include "runner/app/start_up_sources.h"
#include "runner/audio/sdl_audio_backend.h"
#include "runner/core/file_serializer.h"
#include "runner/core/recording_audio_backend.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The runner asks only for boxes; they go to the host's.
class host_boxes : public platform::ui {
 public:
  explicit host_boxes(platform::runner_host& host) : host_(host) {}
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    return host_.message_box(text, caption, flags);
  }
  std::optional<std::filesystem::path> pick_file(std::string_view, std::string_view,
                                                 const std::vector<platform::file_filter>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_folder(std::string_view, const std::filesystem::path&,
                                                   platform::pick_role) override {
    return std::nullopt;
  }
  std::optional<std::string> pick_from_list(std::string_view, const std::vector<std::string>&) override {
    return std::nullopt;
  }

 private:
  platform::runner_host& host_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::remove_part_files_on_signals();
  const std::vector<std::string> arguments(argv, argv + argc);
  // Started by hand rather than through vespra: the same refusals.
  const vespra::headless_options options = vespra::parse_headless_options(arguments);
  if (!options.error.empty() && !options.headless) {
    vespra::write_usage_error(std::cerr, options.error);
    return 2;
  }
  const std::string folder = vespra::runner_folder_of(platform::own_executable());
  std::unique_ptr<platform::runner_host> host = platform::make_wx_runner_host(argc, argv);
  if (!host) {
    std::cerr << "vespra: no window can be opened\n";
    return 1;
  }
  host_boxes boxes(*host);
  platform::set_current_ui(&boxes);
  std::unique_ptr<vespra::audio_backend> audio = vespra::make_sdl_audio_backend();
  if (!audio) {
    // Silent: no drive and no sound, so the players' calls fail quietly.
    auto silent = std::make_unique<vespra::recording_audio_backend>([](const std::string&) {});
    silent->devices.clear();
    audio = std::move(silent);
  }
  int status = 1;
  {
    vespra::main m(*host, *audio, vespra::file_serializer::instance());
    m.set_runner_folder(folder);
    vespra::main::set_instance(&m);
    status = vespra::win_main(m, arguments);
    vespra::main::set_instance(nullptr);
  }
  platform::set_current_ui(nullptr);
  return status;
}
