// A small game played from its start to breakapp: a script with a page of
// messages, a text selection, an if and a cross-fade, and a CP932 message file
// with page waits, line breaks and colours. Each message is a history point,
// so a save taken there, loaded into a fresh runner, plays on to the same end.
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/message_imager.h"
#include "tests/support/runner/script_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::script_harness;

const char* const sample_script =
    "// sample\n"
    "loadtextf(\"msg.txt\")\n"
    "settextwaitpos(1, 700, 560)\n"
    "locatef(0, 40, 400) setmessagelength(0, 20)\n"
    "loadimage(1, \"bg.bmp\")\n"
    "printtextf(1)\n"
    "printtextf(2)\n"
    "selectex {\n"
    "  printtextf(0, 3, \"_yes\", \"start.txt\")\n"
    "  printtextf(0, 4, \"_no\", \"start.txt\")\n"
    "}\n"
    "@1 = 99\n"
    "|_yes: @1 = 1 goto(\"_fade\")\n"
    "|_no: @1 = 2\n"
    "|_fade:\n"
    "if(@1 == 2) {\n"
    "  transfade(0, 16, 0, 0, 0, 0, 800, 600, 1)\n"
    "}\n"
    "@2 = @1 + 10\n"
    "breakapp\n"
    "@3 = 1\n";

// こんにちは。 / さよう, なら / はい / いいえ
const char* const sample_messages =
    "1 \"\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x42\\m\"\r\n"
    "2 \"\\c(255,0,0)\x82\xb3\x82\xe6\x82\xa4\\n\x82\xc8\x82\xe7\\c()\\m\"\r\n"
    "3 \"\x82\xcd\x82\xa2\"\r\n"
    "4 \"\x82\xa2\x82\xa2\x82\xa6\"\r\n";

// Where the game stops for the player, what it shows there, and the answer.
struct stop {
  std::int32_t mode;
  std::string message_text0;
  std::function<void(script_harness&)> answer;
};

struct observed {
  std::int32_t mode;
  std::string message_text0;
  std::string variables;  // @1, @2, @3
  std::string screen;
  bool operator==(const observed&) const = default;
};

observed observe(const script_harness& h) {
  return {h.mode(), h.value("message_text0"), h.variable(1) + "," + h.variable(2) + "," + h.variable(3),
          h.value("image_info0")};
}

std::vector<stop> sample_stops() {
  const std::string red = format_colour_escape(packed_colour(255, 0, 0)).str();
  return {
      {mode_prompt, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x42", [](script_harness& h) { h.click(); }},
      {mode_prompt, red + "\x82\xb3\x82\xe6\x82\xa4\n\x82\xc8\x82\xe7" + format_colour_reset_escape().str(),
       [](script_harness& h) { h.click(); }},
      // Each entry's message goes into the frame on a line of its own.
      {mode_selection, "\x82\xcd\x82\xa2\n\x82\xa2\x82\xa2\x82\xa6", [](script_harness& h) { h.choose(1); }},
  };
}

void add_sample(script_harness& h) {
  h.sys.global_system[ids::font_size] = script_value::from_integer(28);
  h.add_file("msg.txt", sample_messages);
  h.add_file("start.txt", sample_script);
  h.sys.global_system[ids::start_script] = script_value::from_string("start.txt");
}

// Plays from stop `first` on; at each stop `saved` (when given) takes the
// save the runner would write there. What was seen at each stop and at the end.
std::vector<observed> play(script_harness& h, std::size_t first, std::vector<xml>* saved) {
  const std::vector<stop> stops = sample_stops();
  std::vector<observed> seen;
  for (std::size_t i = first; i < stops.size(); ++i) {
    EXPECT_TRUE(h.run_until_mode(stops[i].mode)) << "stop " << i;
    seen.push_back(observe(h));
    EXPECT_EQ(seen.back().message_text0, stops[i].message_text0) << "stop " << i;
    if (saved) {
      saved->emplace_back();
      h.sys.save_snapshot(saved->back());
    }
    stops[i].answer(h);
  }
  EXPECT_TRUE(h.run_to_end());
  seen.push_back(observe(h));
  return seen;
}

TEST(script_end_to_end, plays_to_breakapp_and_every_save_plays_on_alike) {
  std::vector<xml> saves;
  std::vector<observed> whole;
  {
    script_harness h;
    add_sample(h);
    h.sys.restart();
    whole = play(h, 0, &saves);
    ASSERT_EQ(whole.size(), 4u);
    // The choice of the second entry jumped to its label; the fade showed layer 1.
    EXPECT_EQ(whole.back(), (observed{mode_quit, "", "2,12,", format_load_descriptor("bg.bmp").str()}));
    EXPECT_EQ(h.value("image_info1"), format_load_descriptor("bg.bmp").str());
    EXPECT_FALSE(h.driver.entered(mode_effect).empty());
    // Only the call traces: no error, exception or warning on the way.
    for (const std::string& line : h.log_lines())
      EXPECT_TRUE(line.rfind("error", 0) && line.rfind("exception", 0) && line.rfind("warning", 0)) << line;
    EXPECT_EQ(h.log_lines().back(), "breakapp\n");
  }
  ASSERT_EQ(saves.size(), 3u);
  // The saves of the two pages hold the message level at its start, above the script.
  EXPECT_EQ(saves[0].values["stack_info1"].to_string(), "\"msg.txt\",1,1,1");
  EXPECT_EQ(saves[1].values["stack_info1"].to_string(), "\"msg.txt\",2,1,1");
  for (std::size_t k = 0; k < saves.size(); ++k) {
    SCOPED_TRACE("save " + std::to_string(k));
    script_harness fresh;
    add_sample(fresh);
    ASSERT_TRUE(fresh.sys.load_snapshot(saves[k]));
    const std::vector<observed> rest = play(fresh, k, nullptr);
    EXPECT_EQ(rest, std::vector<observed>(whole.begin() + static_cast<std::ptrdiff_t>(k), whole.end()));
  }
}

}  // namespace
}  // namespace vespra
