// The runner's command line: a run in the window, or a headless run.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vespra {

struct frame_dump {
  std::int64_t ms = 0;
  std::string path;
};

// What `vespra --help` prints: the command lines of the README.
extern const std::string_view usage_text;

struct headless_options {
  bool help = false;      // "--help" or "-h" given
  bool headless = false;  // "--headless" given
  std::int64_t run_ms = 0;
  std::int64_t tick_ms = 1;
  std::string events_path;  // empty: no events
  std::vector<frame_dump> dumps;
  std::optional<std::tm> clock_date;  // pinned stamps
  // The arguments the start-up walks for its folders, program first.
  std::vector<std::string> start_up_arguments;
  std::string error;  // a usage error, else empty
};

// "--headless [--base_dir D] [--save_dir S] --run-ms N [--tick-ms T]
// [--events F] [--dump-at MS:F.png]... [--clock-date YYYY-MM-DDTHH:MM:SS]".
// Without "--headless" only "--base_dir D" and "--save_dir S" are options;
// any other word beginning with "-" is an error, and the words that are no
// option are ignored, as they always were. An option without its value is an
// error in both: a folder left out would be taken from where the program is.
headless_options parse_headless_options(const std::vector<std::string>& arguments);

// "vespra: WHY" and the usage, for a command line that is wrong.
void write_usage_error(std::ostream& err, const std::string& why);

}  // namespace vespra
