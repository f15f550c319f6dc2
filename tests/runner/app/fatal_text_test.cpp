/*
 * Checks the text built for a fatal error, byte for byte against a fixed prefix plus as much of
 * the message as fits, and the time taken from a 32-bit counter, where both the difference and the
 * updated last reading count.
 */
#include "runner/app/fatal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

const std::string prefix = "\x97\xE1\x8A\x4F\x94\xAD\x90\xB6:";  // 9 bytes

// The prefix takes 9 of the 256 bytes and leaves 247: 246 letters and a two-byte character would
// end at 257, while 245 letters and that character fill 256 exactly.
TEST(fatal_text, prefix_and_text_cut_at_256_bytes_on_a_character_boundary) {
  const struct {
    std::string what;
    std::string want;
  } cases[] = {
      {"generic error", prefix + "generic error"},
      {std::string(247, 'a'), prefix + std::string(247, 'a')},
      {std::string(300, 'a'), prefix + std::string(247, 'a')},
      // The double-byte character that would end at byte 257 is left out whole.
      {std::string(246, 'a') + "\x82\xA0" + "b", prefix + std::string(246, 'a')},
      {std::string(245, 'a') + "\x82\xA0" + "b", prefix + std::string(245, 'a') + "\x82\xA0"},
  };
  for (const auto& c : cases) {
    const shared_string text = fatal_text(c.what);
    EXPECT_LE(text.length(), fatal_text_limit);
    EXPECT_EQ(text.str(), c.want) << c.what.size();
  }
}

TEST(take_elapsed, counts_across_the_timer_wrap) {
  // Unsigned subtraction carries over the wrap: from 0xFFFFFFF0 there are 16 steps to 0 and 5 more
  // to 5, so 21.
  const struct {
    std::uint32_t last, now, dt;
  } cases[] = {{100, 100, 0}, {100, 117, 17}, {0xFFFFFFFFu, 0, 1}, {0xFFFFFFF0u, 5, 21}};
  for (const auto& c : cases) {
    std::uint32_t last = c.last;
    EXPECT_EQ(take_elapsed(c.now, last), c.dt);
    EXPECT_EQ(last, c.now);
  }
}

}  // namespace
}  // namespace vespra
