/*
 * Holds the two lookups between a key and what it does: action_for_key turns a press or release
 * into an action, and key_by_name turns a written name into a key. The action depends on the press
 * alone and not on the state of the game. Releases are sorted out first, then Alt, then the plain
 * keys, and that order decides which rule wins.
 */
#include "runner/app/key_table.h"

namespace vespra {

key_action action_for_key(const key_press& press) {
  // Comes before the Alt test, so that letting go of Ctrl ends the skip even while Alt is held.
  if (!press.down) return press.key == runner_key::ctrl ? key_action::end_ctrl_skip : key_action::none;
  // Alt+Enter is the full-screen switch, never a confirm.
  if (press.alt) return press.key == runner_key::enter ? key_action::full_screen_toggle : key_action::none;
  switch (press.key) {
    case runner_key::backspace:
      return key_action::step_back;
    case runner_key::tab:
      // Tab is the one key here whose action depends on Shift.
      return press.shift ? key_action::cycle_item_back : key_action::cycle_item;
    case runner_key::enter:
    case runner_key::space:
      return key_action::confirm;
    case runner_key::ctrl:
      return key_action::start_ctrl_skip;
    case runner_key::esc:
      return key_action::cancel;
    case runner_key::pageup:
      return key_action::page_up;
    case runner_key::pagedown:
      return key_action::page_down;
    case runner_key::end:
      return key_action::select_last;
    case runner_key::home:
      return key_action::select_first;
    case runner_key::up:
      return key_action::move_up;
    case runner_key::down:
      return key_action::move_down;
    case runner_key::left:
      return key_action::move_left;
    case runner_key::right:
      return key_action::move_right;
    case runner_key::del:
      return key_action::toggle_message_windows;
  }
  // Every named key returns above; this catches codes outside the enum, which a host can produce
  // by casting a number.
  return key_action::none;
}

std::span<const named_key> key_names() {
  // Static, so the returned span stays valid. Names are unique, but several may share a key.
  static constexpr named_key names[] = {
      {"backspace", runner_key::backspace},
      {"tab", runner_key::tab},
      {"enter", runner_key::enter},
      {"space", runner_key::space},
      {"ctrl", runner_key::ctrl},
      {"esc", runner_key::esc},
      {"pageup", runner_key::pageup},
      {"pagedown", runner_key::pagedown},
      {"end", runner_key::end},
      {"home", runner_key::home},
      {"left", runner_key::left},
      {"up", runner_key::up},
      {"right", runner_key::right},
      {"down", runner_key::down},
      {"delete", runner_key::del},
      // The keypad's keys act as the main ones (with NumLock off they had the same codes).
      {"numpad_enter", runner_key::enter},
      {"numpad_up", runner_key::up},
      {"numpad_down", runner_key::down},
      {"numpad_left", runner_key::left},
      {"numpad_right", runner_key::right},
      {"numpad_pageup", runner_key::pageup},
      {"numpad_pagedown", runner_key::pagedown},
      {"numpad_home", runner_key::home},
      {"numpad_end", runner_key::end},
      {"numpad_delete", runner_key::del},
  };
  return names;
}

// The match is exact and in lower case, so "Enter" is not found. Modifier prefixes must be
// stripped beforehand, as parse_key does.
std::optional<runner_key> key_by_name(std::string_view name) {
  for (const auto& n : key_names()) {
    if (n.name == name) return n.key;
  }
  return std::nullopt;
}

}  // namespace vespra
