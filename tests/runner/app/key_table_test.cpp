/*
 * Checks the two steps from a key's name to what the runner does. key_by_name turns the name into
 * a key, and action_for_key turns that key with its down, shift and alt flags into an action. Rows
 * for one key differ in the flags alone: Enter with Alt toggles full screen, Enter without it
 * confirms, and Enter released does nothing.
 */
#include "runner/app/key_table.h"

#include <gtest/gtest.h>

namespace vespra {
namespace {

TEST(key_table, keys_name_their_handlers) {
  const struct {
    const char* name;
    // This order is also the order in which the flags are passed to action_for_key below.
    bool down, shift, alt;
    key_action action;
  } cases[] = {
      {"enter", true, false, true, key_action::full_screen_toggle},
      {"enter", true, false, false, key_action::confirm},
      {"space", true, false, false, key_action::confirm},
      {"space", true, false, true, key_action::none},
      {"tab", true, false, false, key_action::cycle_item},
      {"tab", true, true, false, key_action::cycle_item_back},
      {"backspace", true, false, false, key_action::step_back},
      {"ctrl", true, false, false, key_action::start_ctrl_skip},
      {"ctrl", false, false, false, key_action::end_ctrl_skip},
      {"enter", false, false, false, key_action::none},
      {"esc", true, false, false, key_action::cancel},
      {"esc", true, false, true, key_action::none},
      {"down", true, false, true, key_action::none},
      {"pageup", true, false, false, key_action::page_up},
      {"pagedown", true, false, false, key_action::page_down},
      {"end", true, false, false, key_action::select_last},
      {"home", true, false, false, key_action::select_first},
      {"up", true, false, false, key_action::move_up},
      {"down", true, false, false, key_action::move_down},
      {"left", true, false, false, key_action::move_left},
      {"right", true, false, false, key_action::move_right},
      {"delete", true, false, false, key_action::toggle_message_windows},
  };
  for (const auto& c : cases) {
    const auto key = key_by_name(c.name);
    // The result is dereferenced on the next line, so an unknown name has to end the test here.
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(action_for_key({*key, c.down, c.shift, c.alt}), c.action) << c.name;
  }
  // Pins the key's numeric value, which the table of actions does not show.
  EXPECT_EQ(static_cast<int>(*key_by_name("delete")), 46);
  EXPECT_FALSE(key_by_name("f1"));
}

}  // namespace
}  // namespace vespra
