#include "platform/wx/runner_frame.h"

#include <gtest/gtest.h>

namespace {

using platform::wx::runner_key_code;
using platform::wx::runner_wheel_units;

// Main keys and their keypad twins reach the game as its own key codes; the
// rest stay with the toolkit.
TEST(runner_key_code, toolkit_keys_to_the_game_s_codes) {
  const struct {
    int wx;
    std::int32_t code;
  } cases[] = {
      {WXK_BACK, 8},
      {WXK_TAB, 9},
      {WXK_RETURN, 13},
      {WXK_NUMPAD_ENTER, 13},
      {WXK_CONTROL, 17},
      {WXK_ESCAPE, 27},
      {WXK_SPACE, 32},
      {WXK_PAGEUP, 33},
      {WXK_PAGEDOWN, 34},
      {WXK_NUMPAD_PAGEDOWN, 34},
      {WXK_END, 35},
      {WXK_HOME, 36},
      {WXK_LEFT, 37},
      {WXK_UP, 38},
      {WXK_RIGHT, 39},
      {WXK_DOWN, 40},
      {WXK_NUMPAD_DOWN, 40},
      {WXK_DELETE, 46},
      {WXK_NUMPAD_DELETE, 46},
      {WXK_SHIFT, 0},
      {WXK_ALT, 0},
      {WXK_F1, 0},
      {'A', 0},
      {WXK_INSERT, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(runner_key_code(c.wx), c.code) << c.wx;
}

// The game counts 120 a notch; toolkits report their own delta a notch.
TEST(runner_wheel_units, notches_in_the_game_s_units) {
  const struct {
    bool vertical;
    int rotation, wheel_delta;
    std::int32_t units;
  } cases[] = {
      {true, 120, 120, 120}, {true, 60, 60, 120},  {true, -240, 120, -240}, {true, 30, 60, 60},
      {true, 120, 0, 120},   {false, 120, 120, 0}, {true, 0, 120, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runner_wheel_units(c.vertical, c.rotation, c.wheel_delta), c.units)
        << c.vertical << " " << c.rotation << " " << c.wheel_delta;
  }
}

}  // namespace
