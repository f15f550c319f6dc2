// The command line of a headless run.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vespra {

struct frame_dump {
  std::int64_t ms = 0;
  std::string path;
};

struct headless_options {
  bool headless = false;  // "--headless" given; the rest is read only then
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
headless_options parse_headless_options(const std::vector<std::string>& arguments);

}  // namespace vespra
