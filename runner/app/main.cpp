// vespra's entry: plays a game in its window, or headless for tests. This image links
// no window toolkit and no sound device, so the headless road loads neither;
// the window road hands the process to vespra-window.
#include "platform/environment.h"
#include "platform/part_files.h"
#include "platform/process.h"
#include "runner/app/headless_options.h"
#include "runner/app/headless_run.h"
#include "runner/app/start_up_sources.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  platform::remove_part_files_on_signals();
  const std::vector<std::string> arguments(argv, argv + argc);
  // Empty when unknown: the start-up then wants both folders on the command line.
  const std::string folder = vespra::runner_folder_of(platform::own_executable());
  const vespra::headless_options options = vespra::parse_headless_options(arguments);
  if (options.help) {
    std::cout << vespra::usage_text;
    return 0;
  }
  if (options.headless) return vespra::run_headless(arguments, folder, std::cout, std::cerr);
  if (!options.error.empty()) {
    vespra::write_usage_error(std::cerr, options.error);
    return 2;
  }

  return platform::become_window_program("vespra-window", argv, "vespra");
}
