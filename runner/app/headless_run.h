// The runner without a screen, for tests: the same start-up, loop and tick on
// a simulated clock, input from an events file, frames dumped as PNG, and a
// line on the output for every box, audio call, window change and log line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vespra {

// `vespra --headless ...` (arguments[0] the program). 0 once the window
// closed, 1 when the run failed, 2 on a usage error (the reason on `err`).
// The folders default to runner_folder.
int run_headless(const std::vector<std::string>& arguments, const std::string& runner_folder, std::ostream& out,
                 std::ostream& err);

}  // namespace vespra
