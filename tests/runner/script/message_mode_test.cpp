/*
 * Drives the interpreter through message texts one interpret() call at a time and checks the frame
 * texts, the pending jump and the logged problems. Table cases each get a new harness, so
 * variables and log lines do not leak between them. A second check rebuilds an interpreter after
 * each step from the file, message, line and column of the running one, and compares quote state
 * and next token. The steps act on the shared h.sys, whose jump is cleared before each call.
 */
#include "runner/core/system.h"
#include "runner/graphics/message_imager.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/script_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vespra {
namespace {

using strings = std::vector<std::string>;

struct message_case {
  std::string text;
  // Number of interpret() calls. For "abc" they are the opening quote, a, b, c and the closing
  // quote, so the return is asked for at step 6.
  int steps;
  strings frames;    // message_text0, 1, ...
  bool returns;      // the last step asked for the return
  strings log = {};  // errors and warnings
};

TEST(message_mode, each_element_gives_its_text) {
  const std::string red = format_colour_escape(packed_colour(255, 0, 0)).str();
  const std::vector<message_case> cases = {
      {"\"abc\"", 5, {"abc"}, false},
      {"\"abc\"", 6, {"abc"}, true},
      {"\"a\",\t\"b\"", 8, {"a", "b"}, true},
      {"\"\\c(255,0,0)x\\c()\"", 6, {red + "x\\c()"}, true},
      {"\"a\\nb\"", 5, {"a\nb"}, false},
      {"@5 \"\\\\@5\\\\@6\\\\@7\"",
       7,
       {"12"
        "12"
        "TRUE"},
       true},
      {"\"\\#wait(500)ab\"", 6, {"ab"}, true},
      {"\"\\#end\x82\xA0"
       "b\"",
       5,
       {"b"},
       true},
      {"\"\\#end word b\"", 6, {" b"}, true},
      {"\"\x82\xA0\"", 4, {"\x82\xA0"}, true},
      {"\x82\xA0 x", 4, {""}, true},
      {"\"\\q\\\"x\"", 6, {"x"}, true},
      {"\"never closed", 14, {"never closed"}, true},
      {"\"\\\\x y\"",
       6,
       {" y"},
       true,
       {"error : interpreter::decode message - bad token(x)\n", "exception : interpreter::interpret - bad format\n"}},
  };
  for (const message_case& c : cases) {
    test_support::script_harness h;
    h.add_file("msg.txt", "0 " + c.text + "\n");
    // Values for the @5 and @6 case, which expects 12 and TRUE. Variable 7 stays unset and adds no
    // text.
    h.sys.set_variable(5, script_value::from_integer(12));
    h.sys.set_variable(6, script_value::from_boolean(true));
    h.sys.set_integer_value(ids::message_frame_count, 1);
    interpreter m(h.sys, "msg.txt", 0, 1, 1);
    for (int i = 0; i < c.steps; ++i) {
      // Clearing the jump first means the check after the loop sees what the last step asked for,
      // not a leftover of an earlier one.
      h.sys.jump = {};
      m.interpret();
    }
    EXPECT_EQ(h.pending_jump(), c.returns ? "return  -1 1 1 " : "") << c.text;
    for (std::size_t f = 0; f < c.frames.size(); ++f)
      EXPECT_EQ(h.sys.message_text(static_cast<std::int32_t>(f)).str(), c.frames[f]) << c.text << " frame " << f;
    strings errors;
    for (const std::string& l : h.log_lines())
      if (l.rfind("error", 0) == 0 || l.rfind("exception", 0) == 0 || l.rfind("warning", 0) == 0) errors.push_back(l);
    EXPECT_EQ(errors, c.log) << c.text;
  }
}

// After every step, a fresh interpreter opened at the recorded position reads
// the same next token and stands in the same quote state.
void expect_replayable(test_support::script_harness& h, const std::string& file, std::int32_t message, int steps) {
  interpreter running(h.sys, shared_string(file), message, 1, 1);
  for (int i = 0; i < steps; ++i) {
    h.sys.jump = {};
    running.interpret();
    interpreter fresh(h.sys, running.file(), running.message(), running.line(), running.column());
    // Loading is forced here because in_quotes() is compared before any token has been read.
    fresh.load_text();
    EXPECT_EQ(fresh.in_quotes(), running.in_quotes()) << file << " step " << i;
    // The look-ahead runs on a copy, so reading the wanted token does not move the interpreter
    // under test.
    interpreter ahead = running;
    const token want = ahead.next_token();
    const token got = fresh.next_token();
    EXPECT_EQ(got.type, want.type) << file << " step " << i;
    EXPECT_EQ(got.text, want.text) << file << " step " << i;
  }
}

TEST(message_mode, a_fresh_interpreter_at_the_recorded_position_reads_on_alike) {
  test_support::script_harness h;
  h.sys.set_integer_value(ids::message_frame_count, 1);
  h.add_file("s.txt",
             "@1 = 1 + 2\n@2 = \"x\\\"y\" ; // c\n/* d\n */ @3 = RGB(1,2,3) |_l: @1++\n"
             "@4 = (1;\n#nothing @5 = 1 == 1 == 1");
  // Message -1 opens the file as a script, while 0 below picks the message numbered 0.
  expect_replayable(h, "s.txt", -1, 16);
  h.add_file("m.txt", "0 \"ab\\c(1,2,3)\x82\xA0\\n\", \"c\\#messagebox(\"q\")d\" @1 \"e\\\\@1\"\n");
  expect_replayable(h, "m.txt", 0, 24);
}

}  // namespace
}  // namespace vespra
