// How the system screens number their items, shared by the screens that
// draw them and the handlers that move over and choose them.
#pragma once

#include "runner/core/system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vespra::screen_items {

// Save and load screens: slots 0-9 of the page, then the tabs of pages 0-9.
constexpr std::int32_t slot_count = 10;
constexpr std::int32_t page_count = 10;
// Back log: ten lines, then the arrow to newer lines and the one to older.
constexpr std::int32_t backlog_lines = 10;
constexpr std::int32_t backlog_down_arrow = 10;
constexpr std::int32_t backlog_up_arrow = 11;

// History records, as the back log and "Recollection" count them.
inline std::int32_t history_count(const system& s) {
  return static_cast<std::int32_t>(std::min<std::size_t>(s.system_history.size(), 0x7FFFFFFF));
}

}  // namespace vespra::screen_items
