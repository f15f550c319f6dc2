/*
 * Checks the script interpreter from the outside: results of expressions, exact log lines, nesting
 * limits, termination on malformed text and label lookup. Table cases give a text to a fresh
 * harness, run a fixed number of steps, then compare variables, the pending jump and the whole
 * log. The termination and label tests construct an interpreter themselves, because they choose
 * between script and message file or read tokens directly. The log level sits in the object behind
 * log::instance(), so a test that wants another level sets it after building its harness and
 * before the first step.
 */
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/script_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vespra {
namespace {

using strings = std::vector<std::string>;

struct grammar_case {
  std::string script;
  // One step runs about one statement, and a failed statement uses up a step too, so this number
  // is part of the expectation: "1 == 1 == 1" needs 3.
  int steps;
  // Only the variables listed here are compared; a case that leaves one out says nothing about it.
  std::map<std::int32_t, std::string> variables;  // "" = holds nothing
  std::string jump;
  // The complete log in order, so an extra line fails the case just as a missing one does.
  strings log;
};

// Each script runs the given number of steps on a fresh game; the log at
// level 3 holds the call traces too.
void check(const std::vector<grammar_case>& cases) {
  for (const grammar_case& c : cases) {
    test_support::script_harness h;
    h.start_text(c.script);
    for (int i = 0; i < c.steps; ++i) h.step();
    for (const auto& [n, want] : c.variables) EXPECT_EQ(h.variable(n), want) << c.script << " @" << n;
    EXPECT_EQ(h.pending_jump(), c.jump) << c.script;
    EXPECT_EQ(h.log_lines(), c.log) << c.script;
  }
}

// In the table this line directly follows the specific error that ended the statement.
const std::string bad_format = "exception : interpreter::interpret - bad format\n";

// Points that are easy to miss in the table: && and || do not short-circuit, so "0 && @2++" still
// raises @2 from 5 to 6. Assignment groups from the right, while 7 - 2 + 1 groups from the left
// and gives 6. Comparisons do not chain: the second == in "1 == 1 == 1" begins a new statement and
// is a bad token. RGB parts are clamped to -512..511. A "report" line marks input that was
// tolerated and still yields a value, whereas an "error" line is followed by the bad format
// exception.
TEST(grammar, statements_operators_and_their_errors) {
  check({
      {"@1 = @2 = 3", 1, {{1, "3"}, {2, "3"}}, "", {}},
      {"@1 = 2 = 3", 1, {{1, ""}}, "", {"error : interpreter::let expression - not variable(=)\n", bad_format}},
      {"@1 = 1 @1 || goto(\"_x\")", 2, {{1, "1"}}, "goto start.txt -1 1 1 _x", {"goto : \"_x\" \n"}},
      {"@2 = 5 0 && @2++", 2, {{2, "6"}}, "", {}},
      {"1 == 1 == 1", 3, {}, "", {"error : interpreter::primary expression - bad token(==)\n", bad_format}},
      {"@1 = \"a\" + 1 @2 = 1 + \"a\" @3 = - \"5\" @4 = !\"\" @5 = 7 - 2 + 1",
       5,
       {{1, "a1"}, {2, "1a"}, {3, "-5"}, {4, "TRUE"}, {5, "6"}},
       "",
       {}},
      {"@1 = 4 @2 = @1++", 2, {{1, "5"}, {2, "4"}}, "", {}},
      {"@1 = 5 @2 = ++@1 @3 = --@1", 3, {{1, "5"}, {2, "6"}, {3, "5"}}, "", {}},
      {"5++", 1, {}, "", {"error : interpreter::unary expression - not variable(++)\n", bad_format}},
      {"@1 = 1; ++@1++", 3, {{1, "2"}}, "", {"error : interpreter::unary expression - not variable(++)\n", bad_format}},
      // A variable taken back from the slot reads its value again.
      {"@1 = 5\n@1++", 2, {{1, "6"}}, "", {}},
      {"@1 = (@2) = 3", 1, {{1, "3"}, {2, "3"}}, "", {}},
      {"@1 = 1 < 2 @2 = 2 <= 1 @3 = \"b\" > \"a\" @4 = 3 => 3 @5 = 1 <> 1",
       5,
       {{1, "TRUE"}, {2, "FALSE"}, {3, "TRUE"}, {4, "TRUE"}, {5, "FALSE"}},
       "",
       {}},
      {"@1 = RGB(1.2.3)",
       1,
       {{1, "RGB(1,2,3)"}},
       "",
       {"report : interpreter::rgb expression - period substitute comma\n",
        "report : interpreter::rgb expression - period substitute comma\n"}},
      {"@1 = RGB(600,0,-600)", 1, {{1, "RGB(511,0,-512)"}}, "", {}},
      {"@1 = 1 @1 = RGB()", 2, {{1, ""}}, "", {}},
      {"@1 = RGB(1,2,3;", 1, {{1, "RGB(1,2,3)"}}, "", {"report : interpreter::rgb expression - no paren right\n"}},
      {"@1 = RGB 1", 1, {}, "", {"error : interpreter::rgb expression - bad token(1)\n", bad_format}},
      {"@1 = RGB(1;2,3)", 1, {}, "", {"error : interpreter::rgb expression - bad token(;)\n", bad_format}},
      {"goto \"x\"", 2, {}, "", {"goto\n", "error : func goto::execute - too few params\n", bad_format}},
      {"@1 = messagebox(\"q\")", 1, {{1, "6"}}, "", {"messagebox : \"q\" \n"}},
      {"@1 = messagebox = (\"q\")", 1, {{1, "6"}}, "", {"messagebox : \"q\" \n"}},
      {"fooo(1)", 1, {}, "", {"error : interpreter::primary expression - bad token(fooo)\n", bad_format}},
      {"@1 = #fooo((@2 = 1))",
       1,
       {{1, ""}, {2, "1"}},
       "",
       {"#fooo : 1 \n", "warning : interpreter::func expression - unknown function(#fooo)\n"}},
      {"end(1 2)", 1, {}, "", {"error : interpreter::func expression - bad token(2)\n", bad_format}},
      {"@1 = (1", 1, {}, "", {"error : interpreter::paren expression - bad token()\n", bad_format}},
      {"@1 = (1;", 1, {{1, "1"}}, "", {"report : interpreter::paren expression - no paren right\n"}},
      {"@1 =", 2, {}, "return  -1 1 1 ", {"error : interpreter::primary expression - bad token()\n", bad_format}},
      {"wait(100; 5)",
       4,
       {},
       "",
       {"report : interpreter::func expression - no paren right\n", "wait : 100 \n",
        "error : interpreter::primary expression - bad token())\n", bad_format}},
      {"|_a: ; // x\n/* y */ }", 5, {}, "", {}},
      {"", 1, {}, "return  -1 1 1 ", {}},
  });
}

TEST(grammar, nesting_warns_from_depth_128_and_ends_the_step_at_256) {
  auto parens = [](int n) { return "@1 = " + std::string(n, '(') + "1" + std::string(n, ')'); };
  // One parenthesis costs several levels of depth, not one: 13 of them stay below 128 and log
  // nothing, while the 14 used next reach it.
  check({{parens(13), 1, {{1, "1"}}, "", {}}});
  {
    test_support::script_harness h;
    h.start_text(parens(14));
    // At this level the nesting warnings are still written, which is what the loop over the lines
    // relies on.
    log::instance().level = 2;
    h.step();
    EXPECT_EQ(h.variable(1), "1");
    const strings lines = h.log_lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines)
      EXPECT_EQ(l.rfind("warning : interpreter::expression - too deep nest(", 0), 0u) << l;
    EXPECT_EQ(lines.front(), "warning : interpreter::expression - too deep nest(128).\n");
  }
  {
    test_support::script_harness h;
    h.start_text(parens(28) + " @2 = 2");
    // 28 parentheses pass 128 on their way to 256, so the warnings have to be kept out for the log
    // to equal the single exception line.
    log::instance().level = 1;
    h.step();
    EXPECT_EQ(h.log_lines(), strings{"exception : interpreter::interpret - stack overflow\n"});
    h.clear_log();
    // The rest of the text goes on at depth 0 with the next steps.
    for (int i = 0; i < 40 && h.variable(2).empty(); ++i) h.step();
    EXPECT_EQ(h.variable(2), "2");
  }
}

// Steps of a level on `text` until it asks for its return, as a script and as
// message 0 of a message file; -1 when it has not asked after `limit` steps.
int steps_to_end(const std::string& text, bool message, int limit) {
  test_support::script_harness h;
  // Only the step count matters to the caller, so logging is turned down before the malformed text
  // runs.
  log::instance().level = 0;
  h.sys.set_integer_value(ids::message_frame_count, 1);
  if (message)
    h.add_file("m.txt", "0 " + text);
  else
    h.add_file("s.txt", text);
  // The third argument picks the message number within the file, or -1 for a plain script; 0
  // matches the "0 " put before the text above.
  interpreter level(h.sys, message ? "m.txt" : "s.txt", message ? 0 : -1, 1, 1);
  for (int i = 1; i <= limit; ++i) {
    // Cleared before each step so that the check below sees only a jump requested by this very
    // step, not one left by an earlier goto.
    h.sys.jump = {};
    level.interpret();
    if (h.sys.jump.kind == jump_return) return i;
  }
  return -1;
}

TEST(grammar, every_step_consumes_input_so_a_text_ends_in_steps_linear_in_its_length) {
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Bytes of every kind in a fixed pseudo-random order.
  std::string noise;
  // Unsigned arithmetic wraps by definition, so the sequence is identical on each run and a
  // failure can be reproduced. The byte comes from bits 16 to 23, since the low bits of such a
  // generator repeat after a short period.
  for (std::uint32_t x = 12345, i = 0; i < 3000; ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 16));
  }
  // Mostly constructs that are left open, nested past the depth limit or repeated where they do
  // not belong, the inputs on which a parser could stop advancing.
  const std::vector<std::string> texts = {
      times("== ", 200),
      times("1 }", 300),
      times("}", 500),
      std::string(600, '('),
      "@1 = " + std::string(600, '(') + "1",
      "\"\\#wait" + std::string(600, '(') + "1",
      times("if(0) { ", 80),
      times("if(1) { @1 = RGB(1.2;", 40),
      times("selectex { }", 40),
      times("mouseclickeventex { 1, 2, ", 30),
      "\"never closed " + times("\\\"", 100),
      "/* never closed " + times("*", 100),
      "|_" + std::string(300, 'x'),
      times("goto(\"_none\") return wait(1) ", 30),
      times("\"\\#", 200),
      times("\"\\c(", 200),
      times("\"\\\\", 200),
      times("@", 400),
      noise,
  };
  for (const std::string& text : texts)
    for (bool message : {false, true}) {
      // Two steps per byte plus two: the 400 "@" characters may take up to 802 steps. A step that
      // consumed nothing would repeat until this limit, and the resulting -1 fails the check
      // below.
      const int limit = 2 * static_cast<int>(text.size()) + 2;
      const int steps = steps_to_end(text, message, limit);
      EXPECT_GT(steps, 0) << (message ? "message " : "script ") << text.substr(0, 40);
    }
}

TEST(grammar, a_call_trace_at_log_level_3_names_every_argument) {
  test_support::script_harness h;
  // @9 was never assigned and is traced as nul, while the string keeps its quotes. The trace comes
  // before the unknown function warning.
  h.start_text("#nothing(@9, 1, 1 == 1, RGB(1,2,3), \"s\")");
  h.step();
  EXPECT_EQ(h.log_lines(), (strings{"#nothing : nul 1 RGB(1,2,3) \"s\" \n",
                                    "warning : interpreter::func expression - unknown function(#nothing)\n"}));
}

TEST(grammar, labels_are_found_ignoring_case_and_never_inside_strings_or_comments) {
  struct label_case {
    std::string label;
    bool found;
    // The token read right after the search: the one following the label when found, empty when
    // not.
    std::string next;
  };
  // Two real labels follow three decoys, one each in a string, a line comment and a block comment.
  // "_START2" must pass over "|_START:", so the whole name has to match. A name given with its bar
  // needs the colon as well: "|_start2:" is found, "|_start2" is not.
  const std::string text = "\"|_in:\" // |_line:\n /* |_block: */ |_START: a |_start2: b";
  const std::vector<label_case> cases = {
      {"_start", true, "a"},    {"_START2", true, "b"},  {"start", false, ""},
      {"_in", false, ""},       {"_line", false, ""},    {"_block", false, ""},
      {"|_start2:", true, "b"}, {"|_start2", false, ""}, {"|_in:", false, ""},
  };
  for (const label_case& c : cases) {
    test_support::script_harness h;
    h.add_file("t.txt", text);
    // Built anew for each label, because a search moves the reading position that next_token
    // continues from.
    interpreter reader(h.sys, "t.txt", -1, 1, 1);
    EXPECT_EQ(reader.find_label(shared_string(c.label)), c.found) << c.label;
    EXPECT_EQ(reader.next_token().text, c.next) << c.label;
  }
}

}  // namespace
}  // namespace vespra
