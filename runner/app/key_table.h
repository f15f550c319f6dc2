// The keys the main window answers, one table for every host: a host turns
// its own key into a runner_key and the table names the handler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vespra {

// The codes of the original key table.
enum class runner_key : std::int32_t {
  backspace = 8,
  tab = 9,
  enter = 13,
  ctrl = 17,
  space = 32,
  esc = 27,
  pageup = 33,
  pagedown = 34,
  end = 35,
  home = 36,
  left = 37,
  up = 38,
  right = 39,
  down = 40,
  del = 46,
};

enum class key_action {
  none,
  full_screen_toggle,  // Alt+Enter
  step_back,
  cycle_item,
  cycle_item_back,  // Shift+Tab
  confirm,
  start_ctrl_skip,
  end_ctrl_skip,
  cancel,
  page_up,
  page_down,
  select_last,
  select_first,
  move_up,
  move_down,
  move_left,
  move_right,
  toggle_message_windows,
};

struct key_press {
  runner_key key = runner_key::enter;
  bool down = true;
  bool shift = false;
  bool alt = false;
};

key_action action_for_key(const key_press& press);

struct named_key {
  std::string_view name;
  runner_key key;
};

// The key names of headless events ("enter", "pageup", "delete", ...).
std::span<const named_key> key_names();
std::optional<runner_key> key_by_name(std::string_view name);

}  // namespace vespra
