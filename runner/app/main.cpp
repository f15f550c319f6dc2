// vespra's entry: plays a game in its window, or headless for tests. This image links
// no window toolkit and no sound device, so the headless road loads neither;
// the window road hands the process to vespra-window.
#include "platform/environment.h"
#include "platform/process.h"
#include "runner/app/headless_options.h"
#include "runner/app/headless_run.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  std::string folder = platform::own_executable().parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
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
