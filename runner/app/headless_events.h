// The input of a headless run: timed key, mouse, wheel, disc, close and
// value-show events, one a line; and what the settings sheet does while it
// is open.
#pragma once

#include "platform/settings_sheet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vespra {

enum class headless_event_kind {
  key,
  keyup,
  move,
  click,
  rclick,
  wheel,
  cd_end,
  close,
  show_value,
  show_screen,
  sheet
};

struct headless_event {
  std::int64_t ms = 0;
  headless_event_kind kind = headless_event_kind::close;
  std::string key;  // key events: a name of the key table
  bool shift = false, ctrl = false, alt = false;
  std::int32_t x = 0, y = 0;  // mouse; wheel: x is the notches
  std::string name;           // show value
  // sheet: what the settings sheet does; with ok, the NAME=VALUE pairs
  // (UTF-8 names, value literals) stored after the pages applied.
  platform::sheet_action sheet;
  std::vector<std::pair<std::string, std::string>> stores;
};

struct headless_events_result {
  std::vector<headless_event> events;
  // Empty when every line was understood; else "line N: why".
  std::string error;
};

// Lines "MS what ..."; "#" lines and blank lines are skipped, MS may not decrease.
headless_events_result parse_headless_events(std::string_view text);

}  // namespace vespra
