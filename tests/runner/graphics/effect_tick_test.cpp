// The game state's effect steps on the real transition arithmetic of the
// image descriptors, wired as the application wires them.
#include "runner/core/system.h"
#include "runner/graphics/image_descriptor.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/runner/tick_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vespra {
namespace {

TEST(effect_tick, transitions_and_shakes_step_through_their_descriptors) {
  // The descriptor under test embeds both texts, and every case ends with layer 0 holding `to`
  // alone.
  const std::string from = "c(RGB(0,0,0))";
  const std::string to = "l(\"bg.bmp\")";
  // The final text is left out of shown, since it is the same for all cases and is checked
  // separately.
  struct effect_case {
    const char* what;
    std::int32_t effect_step;
    std::vector<shared_string> shown;  // layer 0 from the start to the last step
    std::int64_t wait;                 // per effect step
  };
  const effect_case cases[] = {
      {"cross-fade",
       4,
       {format_cross_fade_descriptor(0, 0, 16, 0, 0, 0, 0, 800, 600, from, to),
        format_cross_fade_descriptor(4, 0, 16, 0, 0, 0, 0, 800, 600, from, to),
        format_cross_fade_descriptor(8, 0, 16, 0, 0, 0, 0, 800, 600, from, to),
        format_cross_fade_descriptor(12, 0, 16, 0, 0, 0, 0, 800, 600, from, to)},
       400},
      {"slide",
       10,
       {format_slide_descriptor(0, -20, 600, from, to), format_slide_descriptor(10, -20, 600, from, to),
        format_slide_descriptor(20, -20, 600, from, to)},
       500},
      {"shake",
       4,
       {format_shake_descriptor(0, 8, 3, 0, from), format_shake_descriptor(1, 8, 3, 0, from),
        format_shake_descriptor(2, 8, 3, 0, from), format_shake_descriptor(3, 8, 3, 0, from),
        format_shake_descriptor(4, 8, 3, 0, from), format_shake_descriptor(5, 8, 3, 0, from)},
       50},
  };
  for (const effect_case& c : cases) {
    test_support::fake_scripts scripts;
    test_support::recording_audio audio;
    system s{{scripts.factory(), &audio, descriptor_transitions()}};
    // The step, both texts, the mode and the wait are all set before the driver is built, so the
    // first change can be expected after one full wait.
    s.global_system[ids::effect_step] = script_value::from_integer(c.effect_step);
    s.set_text_value(ids::image_info + 1, to);
    s.set_text_value(ids::image_info, c.shown.front());
    s.set_mode(mode_effect);
    s.set_integer_value(ids::wait_time, static_cast<std::int32_t>(c.wait));
    test_support::tick_driver driver(s);
    std::vector<shared_string> shown{s.image_info_text(0)};
    std::vector<std::int64_t> times;
    // The time limit ends the loop when an effect never leaves its mode; the checks after it then
    // report the failure instead of the test hanging.
    while (driver.now() < 10000 && s.mode() == mode_effect) {
      driver.tick();
      // Only changes are recorded, so ticks that fall inside a wait add nothing. The starting text
      // gets no time, which leaves times one shorter than shown here.
      if (s.image_info_text(0) != shown.back()) {
        shown.push_back(s.image_info_text(0));
        times.push_back(driver.now());
      }
    }
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back(), to) << c.what;
    // With the final text removed, both lists have the same length: the missing time of the start
    // makes up for the removed end.
    shown.pop_back();
    EXPECT_EQ(shown, c.shown) << c.what;
    ASSERT_EQ(times.size(), c.shown.size()) << c.what;
    // Change i is due after i + 1 waits. The cross-fade shows positions 0, 4, 8 and 12 and then
    // the target, so its four changes fall at 400, 800, 1200 and 1600.
    for (std::size_t i = 0; i < times.size(); ++i)
      EXPECT_EQ(times[i], static_cast<std::int64_t>(i + 1) * c.wait) << c.what << " " << i;
    EXPECT_EQ(s.mode(), mode_run) << c.what;
  }
}

}  // namespace
}  // namespace vespra
