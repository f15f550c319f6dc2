#include <gtest/gtest.h>

#include "platform/wx/runner_frame.h"

namespace {

using platform::wx::runner_key_code;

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

}  // namespace
