/*
 * Checks how the interpreter turns text into tokens and keeps its place in it. Texts are written
 * to the harness folder, opened at a line and column, and read with next_token() or one of the
 * skip methods. Further cases cover pushing tokens back, finding a recorded position again
 * together with its quote state, and reading a text that cannot be opened. Strings with bytes
 * above 0x7F exercise two-byte characters, whose second byte may look like a quote, star,
 * backslash or newline.
 */
#include "runner/core/system.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/script_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vespra {
namespace {

using strings = std::vector<std::string>;

class scanner_test : public ::testing::Test {
 protected:
  test_support::script_harness h;

  strings dump(const std::string& text) {
    h.add_file("t.txt", text);
    return test_support::dump_tokens(h.sys, "t.txt");
  }
};

// The position in a dump is where the reader stands after the token, not where the token begins:
// @12 fills columns 1 to 3 and is reported at 1:4. Constants are stored here in capitals but are
// found from the lower-case wait and black, and the token keeps the spelling of the text.
TEST_F(scanner_test, each_rule_gives_its_type_text_value_and_position) {
  h.sys.set_variable(12, script_value::from_integer(7));
  h.sys.constants[shared_string("WAIT")] = script_value::from_integer(99);
  h.sys.constants[shared_string("BLACK")] = script_value::from_integer(5);
  struct scan_case {
    std::string text;
    strings tokens;
  };
  // Some edges to keep: a decimal number too large for 32 bits stops at 2147483647, a leading 0
  // does not mean octal, and a string without its closing quote runs to the end of the text. The
  // last case gives explicit lengths because a plain literal would be cut at its zero byte.
  const std::vector<scan_case> cases = {
      {"", {"end_of_text  @1:1"}},
      {"@12", {"variable @12 = 7 @1:4", "end_of_text  @1:4"}},
      {"@abc_d", {"variable @abc @1:5", "unmatched _ @1:6", "unmatched d @1:7", "end_of_text  @1:7"}},
      {"0x1F", {"literal 0x1F = 31 @1:5", "end_of_text  @1:5"}},
      {"0X ", {"literal 0X = 0 @1:3", "end_of_text  @1:4"}},
      {"012", {"literal 012 = 12 @1:4", "end_of_text  @1:4"}},
      {"4294967296", {"literal 4294967296 = 2147483647 @1:11", "end_of_text  @1:11"}},
      {"12ab", {"literal 12 = 12 @1:3", "unmatched ab @1:5", "end_of_text  @1:5"}},
      {"\"a\\\"b\\n\"", {"literal \"a\\\"b\\n\" = a\"b\n @1:9", "end_of_text  @1:9"}},
      {"\"x\"L;", {"literal \"x\"L = x @1:5", "semicolon ; @1:6", "end_of_text  @1:6"}},
      {"\"\x95\\\"", {"literal \"\x95\\\" = \x95\\ @1:5", "end_of_text  @1:5"}},
      {"\"open", {"literal \"open = open @1:6", "end_of_text  @1:6"}},
      {"rgb Rgb RGB", {"rgb rgb @1:4", "rgb Rgb @1:8", "rgb RGB @1:12", "end_of_text  @1:12"}},
      {"wait black", {"constant wait = 99 @1:5", "constant black = 5 @1:11", "end_of_text  @1:11"}},
      {"#Goto2 fooo", {"command #Goto2 @1:7", "unmatched fooo @1:12", "end_of_text  @1:12"}},
      {"<> != =< & * /",
       {"not_equal <> @1:3", "not_equal != @1:6", "less_equal =< @1:9", "logical_and & @1:11", "unmatched * @1:13",
        "unmatched / @1:15", "end_of_text  @1:15"}},
      {"== = => >= > < <= && || ! ++ + -- - ( ) { } , . ; // /* */",
       {"equal == @1:3",       "assign = @1:5",         "greater_equal => @1:8",  "greater_equal >= @1:11",
        "greater > @1:13",     "less < @1:15",          "less_equal <= @1:18",    "logical_and && @1:21",
        "logical_or || @1:24", "logical_not ! @1:26",   "increment ++ @1:29",     "plus + @1:31",
        "decrement -- @1:34",  "minus - @1:36",         "paren_open ( @1:38",     "paren_close ) @1:40",
        "brace_open { @1:42",  "brace_close } @1:44",   "comma , @1:46",          "period . @1:48",
        "semicolon ; @1:50",   "line_comment // @1:53", "block_comment /* @1:56", "comment_end */ @1:59",
        "end_of_text  @1:59"}},
      {"|_start :x", {"label |_start : @1:10", "unmatched x @1:11", "end_of_text  @1:11"}},
      {"|_open", {"label |_open @1:7", "end_of_text  @1:7"}},
      {"|x", {"unmatched | @1:2", "unmatched x @1:3", "end_of_text  @1:3"}},
      {"\x82\xA0$\n", {"unmatched \x82\xA0 @1:3", "unmatched $ @1:4", "end_of_text  @2:1"}},
      {std::string("\x82\0", 2), {"unmatched \x82 @1:2", std::string("unmatched \0 @1:3", 16), "end_of_text  @1:3"}},
  };
  for (const scan_case& c : cases) EXPECT_EQ(dump(c.text), c.tokens) << c.text;
}

// Pushing back returns to the start of the token, not to where the read began. The two leading
// spaces stay skipped, so goto is left at column 3 and read again up to column 7.
TEST_F(scanner_test, a_token_pushed_back_and_taken_again_keeps_the_position) {
  h.add_file("t.txt", "  goto(1)");
  interpreter reader(h.sys, "t.txt", -1, 1, 1);
  const token t = reader.next_token();
  const std::int32_t column = reader.column();
  reader.push_back_token(t);
  EXPECT_EQ(reader.column(), 3);
  EXPECT_EQ(reader.next_token().text, "goto");
  EXPECT_EQ(reader.column(), column);
}

// A variable's value is looked up when its token is read. The first read finds @1 unset; after the
// push back the token is scanned anew and picks up the 5 assigned in between, so the value held in
// the old token is not reused.
TEST_F(scanner_test, a_pushed_back_variable_reads_its_value_again) {
  h.add_file("t.txt", "@1");
  interpreter reader(h.sys, "t.txt", -1, 1, 1);
  const token t = reader.next_token();
  EXPECT_EQ(t.value, script_value());
  h.sys.set_variable(1, script_value::from_integer(5));
  reader.push_back_token(t);
  EXPECT_EQ(reader.next_token().value, script_value::from_integer(5));
}

// The texts start just after the comment opener, which is where the reader stands when these skips
// are called. An unclosed block comment consumes the rest of the text and leaves an empty token.
TEST_F(scanner_test, comments_skip_to_their_ends) {
  struct skip_case {
    std::string text;
    bool block;
    std::string rest;
  };
  const std::vector<skip_case> cases = {
      {"abc\ndef", false, "def"}, {"a\x81\ndef\ng", false, "g"},  // the newline after a lead byte is its trail byte
      {"a */ b", true, "b"},      {"a **/ b */ c", true, "c"},    // the star after a star does not start the close
      {"a * */ b", true, "b"},    {"a \x81* / */ b", true, "b"},  // a trail star is no star
      {"never closed", true, ""},
  };
  for (const skip_case& c : cases) {
    h.add_file("t.txt", c.text);
    interpreter reader(h.sys, "t.txt", -1, 1, 1);
    if (c.block)
      reader.skip_block_comment();
    else
      reader.skip_line();
    EXPECT_EQ(reader.next_token().text, c.rest) << c.text;
  }
}

// The skip starts inside a block whose opening brace has already been read. The inner pair raises
// the depth and lowers it again, the braces in the two comments do not count, and the brace after
// c closes the block, leaving d.
TEST_F(scanner_test, skip_block_consumes_through_the_matching_brace) {
  h.add_file("t.txt", "a { b } // }\n /* } */ c } d");
  interpreter reader(h.sys, "t.txt", -1, 1, 1);
  reader.skip_block();
  EXPECT_EQ(reader.next_token().text, "d");
}

// A start position is reached by reading the text from its beginning, which is how the quote state
// is recovered. Column 15 of the escape text is the c of cd: of the three quotes before it, the
// two around x belong to the escape, so one counts and the reader is inside quotes. A line past
// the end makes load_text() return false.
TEST_F(scanner_test, the_replay_finds_the_position_and_the_quote_state) {
  struct replay_case {
    std::string text;
    std::int32_t line, column;
    bool loads;
    bool in_quotes;
    std::string next;
  };
  const std::string escape = "\"ab\\#wait(\"x\")cd\" e";
  const std::vector<replay_case> cases = {
      {"one\ntwo three", 2, 5, true, false, "three"},
      {"one", 1, 1, true, false, "one"},
      {"one", 3, 1, false, false, ""},
      {escape, 1, 15, true, true, "cd"},          // past the escape: its quotes do not count
      {escape, 1, 19, true, false, "e"},          // past the closing quote
      {"\"\x81\"x\" y", 1, 6, true, false, "y"},  // a trail quote does not count
  };
  for (const replay_case& c : cases) {
    h.add_file("m.txt", c.text);
    interpreter script(h.sys, "m.txt", -1, c.line, c.column);
    EXPECT_EQ(script.load_text(), c.loads) << c.text;
    EXPECT_EQ(script.next_token().text, c.next) << c.text;
    // The message form puts the text on one line behind its number, so texts with a newline are
    // checked as scripts alone. Message columns count from after the "0 " prefix, which lets both
    // forms share the same column.
    if (c.text.find('\n') != std::string::npos) continue;
    h.add_file("msg.txt", "0 " + c.text + "\n");
    // The name msg.txt stays the same while its content changes from case to case, so the name
    // held by message_texts is emptied before the next reader opens it.
    h.sys.message_texts.set_file_name({});
    interpreter message(h.sys, "msg.txt", 0, c.line, c.column);
    EXPECT_EQ(message.load_text(), c.loads) << c.text;
    EXPECT_EQ(message.in_quotes(), c.in_quotes) << c.text;
  }
}

// The first read triggers the load. A failed load still counts as loaded, and reading goes on as
// at the end of an empty text, with -1 for a character.
TEST_F(scanner_test, an_unreadable_text_is_loaded_once_and_reads_as_empty) {
  interpreter reader(h.sys, "", -1, 1, 1);
  EXPECT_EQ(reader.get_char(), -1);
  EXPECT_TRUE(reader.loaded());
  EXPECT_EQ(reader.next_token().type, end_of_text);
}

// The outside file holds a real assignment, so a name that reached it would give a variable token
// instead of end_of_text. The names try parent steps, a detour through a subfolder, and absolute
// paths with either slash.
TEST_F(scanner_test, a_script_name_reads_nothing_outside_the_game_folders) {
  h.folder.write("outside.txt", "@1 = 1");
  for (const char* name : {"../outside.txt", "unpack/../../outside.txt", "/etc/passwd", "\\etc\\passwd"}) {
    interpreter reader(h.sys, name, -1, 1, 1);
    EXPECT_EQ(reader.next_token().type, end_of_text) << name;
  }
}

// The range starts at -1 because get_char() returns that at the end of the text, and it must not
// pass for a digit.
TEST(scanner, hex_digits) {
  std::string yes;
  for (int c = -1; c < 256; ++c)
    if (is_hex_digit(c)) yes += static_cast<char>(c);
  EXPECT_EQ(yes, "0123456789ABCDEFabcdef");
}

}  // namespace
}  // namespace vespra
