// The runner's application object on the headless host, started on a game of
// one script in a scratch folder, for the benchmarks and the fuzz targets.
// Header-only: only programs that link the application library include it.
#pragma once

#include "platform/headless_runner_host.h"
#include "platform/headless_ui.h"
#include "runner/app/main_program.h"
#include "runner/core/file_serializer.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/xml.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/runner/xml_builder.h"
#include "tests/support/shared/scratch_folder.h"

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace test_support {

class started_game {
 public:
  // With a profile, it is the system file found at start-up (the defaults
  // fill in the rest). started() is false when start-up failed.
  explicit started_game(std::string_view script, const vespra::xml* profile = nullptr) {
    write_unpack_folder(folder_.path(), {{"script.txt", std::string(script)}});
    if (profile) folder_.write(vespra::system_file_name().str(), written(*profile));
    files.clear();
    game.set_runner_folder(folder_.path().string() + "/");
    game.set_command_line({"vespra"});
    started_ = game.start_up();
  }
  ~started_game() {
    game.shut_down();
    files.clear();
  }
  started_game(const started_game&) = delete;
  started_game& operator=(const started_game&) = delete;

  bool started() const { return started_; }
  std::filesystem::path save_path(const std::string& name) const { return files.save_dir / name; }

  std::ostringstream out;
  platform::headless_ui boxes{&out};
  platform::headless_runner_host host{out, boxes};
  vespra::recording_audio_backend audio{[](const std::string&) {}};
  vespra::file_serializer& files = vespra::file_serializer::instance();
  vespra::main game{host, audio, files, std::make_unique<fake_glyph_source>()};

 private:
  scratch_folder folder_;
  bool started_ = false;
};

}  // namespace test_support
