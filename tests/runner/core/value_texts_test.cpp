/*
 * Checks the parsers and formatters that turn small records into comma-separated text and back.
 * Each test runs a table of texts through one parser and compares the verdict and the fields, and
 * the formatters are checked against exact texts. The tables fix common number rules: spaces
 * before a number and a plus sign are accepted, oversized numbers saturate at the int32 limits,
 * and text behind a complete record is ignored. File names leave the formatters lower-cased and
 * without a leading "./".
 */
#include "runner/core/value_texts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vespra {
namespace {

using namespace std::string_literals;

// A file name with 表 (whose trail byte is a backslash) and a double quote.
const shared_string odd_file = "dir\\\x95\x5C\"q.txt"s;

// Expected channels are plain numbers, so a check does not pass through packed_colour on both
// sides.
struct colour_channels {
  std::int32_t r, g, b;
};

// The text in where identifies the table row, because a failure in here is reported at these lines
// and not at the caller's.
void expect_colour(packed_colour c, colour_channels want, const std::string& where) {
  EXPECT_EQ(c.red(), want.r) << where;
  EXPECT_EQ(c.green(), want.g) << where;
  EXPECT_EQ(c.blue(), want.b) << where;
}

TEST(message_info_text, table) {
  struct message_case {
    std::string text;
    bool ok;
    std::int32_t x, y, length;
    colour_channels colour;
  };
  // Channels clamp to -512..511, so 600 becomes 511 and -600 becomes -512. A space is allowed
  // before a number but not between a number and its comma, which is why "1 ,2,3" is refused.
  const message_case cases[] = {
      {"", true, 0, 0, 0, {255, 255, 255}},
      {"10,20,30,RGB(1,2,3)", true, 10, 20, 30, {1, 2, 3}},
      {" 1, -2, +3,RGB( 4, -5,6)trailing", true, 1, -2, 3, {4, -5, 6}},
      {"0,0,0,RGB(600,0,-600)", true, 0, 0, 0, {511, 0, -512}},
      {"999999999999,-999999999999,0,RGB(0,0,0)", true, INT32_MAX, INT32_MIN, 0, {0, 0, 0}},
      {"1,2,3,RGB(4,5)", false, 0, 0, 0, {255, 255, 255}},
      {"1,2,3", false, 0, 0, 0, {255, 255, 255}},
      {"1,2,3,rgb(4,5,6)", false, 0, 0, 0, {255, 255, 255}},
      {"1 ,2,3,RGB(4,5,6)", false, 0, 0, 0, {255, 255, 255}},
      {"x", false, 0, 0, 0, {255, 255, 255}},
      {"\0"s + "1,2,3,RGB(4,5,6)", true, 0, 0, 0, {255, 255, 255}},  // a C text ends at NUL
  };
  for (const message_case& c : cases) {
    // The record starts with values that differ from the defaults, so the rows for empty and
    // refused texts prove that the parser resets it to zeros and white.
    message_info m{1, 1, 1, packed_colour(0, 0, 0)};
    EXPECT_EQ(parse_message_info(c.text, m), c.ok) << c.text;
    EXPECT_EQ(m.x, c.x) << c.text;
    EXPECT_EQ(m.y, c.y) << c.text;
    EXPECT_EQ(m.length, c.length) << c.text;
    expect_colour(m.colour, c.colour, c.text);
  }
  const shared_string t = format_message_info(-5, 7, 20, packed_colour(-512, 0, 511));
  EXPECT_EQ(t, "-5,7,20,RGB(-512,0,511)");
  message_info back;
  ASSERT_TRUE(parse_message_info(t, back));
  EXPECT_EQ(format_message_info(back.x, back.y, back.length, back.colour), t);
}

// The flag is true for any non-zero first number, so 7 and a saturated 123456789012 both set it.
// An empty text is accepted and clears the record.
TEST(prompt_info_text, table) {
  struct prompt_case {
    const char* text;
    bool ok;
    bool flag;
    std::int32_t x, y;
  };
  const prompt_case cases[] = {
      {"", true, false, 0, 0},          {"1,10,20", true, true, 10, 20},
      {" 1, -2, 3", true, true, -2, 3}, {"7,0,0", true, true, 0, 0},
      {"0,5,6", true, false, 5, 6},     {"1,2", false, false, 0, 0},
      {"1,2,x", false, false, 0, 0},    {"1;2;3", false, false, 0, 0},
      {"1,2,3junk", true, true, 2, 3},  {"123456789012,1,1", true, true, 1, 1},
  };
  for (const prompt_case& c : cases) {
    prompt_info p{true, 9, 9};
    EXPECT_EQ(parse_prompt_info(c.text, p), c.ok) << c.text;
    // The state after a refusal is not checked here, so the expected fields in the refused rows
    // have no effect.
    if (!c.ok) continue;
    EXPECT_EQ(p.flag, c.flag) << c.text;
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }
  EXPECT_EQ(format_prompt_info(true, 3, -4), "1,3,-4");
  EXPECT_EQ(format_prompt_info(false, 0, 0), "0,0,0");
}

// param1 and param2 are left unset, so the two zeros before the colour in the expected text come
// from their defaults. File and label are both lower-cased.
TEST(selection_info_text, table) {
  selection_info entry;
  entry.marker = 1;
  entry.left = 10;
  entry.top = 20;
  entry.right = 300;
  entry.bottom = 40;
  entry.frame = 2;
  entry.colour = packed_colour(255, -1, 0);
  entry.file = "./Scripts/Next.TXT";
  entry.label = "_Branch";
  const shared_string t = format_selection_info(entry);
  EXPECT_EQ(t, "1,10,20,300,40,2,0,0,RGB(255,-1,0),\"scripts/next.txt\",\"_branch\"");

  struct selection_case {
    std::string text;
    bool ok;
    std::string file, label;
  };
  // A missing quoted text reads as empty and consumes nothing. So ",," passes with both texts
  // empty, while an unquoted f is left standing where the next "," must be and the parse fails.
  const selection_case cases[] = {
      {t.str(), true, "scripts/next.txt", "_branch"},
      {"1,0,0,0,0,0,0,0,RGB(0,0,0)," + quote_text(odd_file).str() + ",'_a'", true, odd_file.str(), "_a"},
      {" 1, -2,3,4,5,6,7,8,RGB( 1,2,3),\"f\",\"l\"tail", true, "f", "l"},
      {"1,0,0,0,0,0,0,0,RGB(0,0,0),\"f\"", false, "f", ""},      // no "," after the file
      {"1,0,0,0,0,0,0,0,RGB(0,0,0)\"f\",\"l\"", false, "", ""},  // no "," after the colour
      {"1,0,0,0,0,0,0,RGB(0,0,0),\"f\",\"l\"", false, "", ""},   // seven numbers
      {"1,0,0,0,0,0,0,0,RGB(0,0,0),f,\"l\"", false, "", ""},     // an unquoted file reads as empty
      {"1,0,0,0,0,0,0,0,RGB(0,0,0),,", true, "", ""},
      {"", false, "", ""},
  };
  for (const selection_case& c : cases) {
    selection_info s;
    EXPECT_EQ(parse_selection_info(c.text, s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.file, c.file) << c.text;
    EXPECT_EQ(s.label, c.label) << c.text;
  }

  selection_info back;
  // A round trip alone would hide a mix-up of fields that parser and formatter share, so frame and
  // colour are also checked by value.
  ASSERT_TRUE(parse_selection_info(t, back));
  EXPECT_EQ(format_selection_info(back), t);
  EXPECT_EQ(back.frame, 2);
  expect_colour(back.colour, {255, -1, 0}, "round trip");

  selection_info box;
  // The box form is the eight numbers and the colour without file and label. The colour is
  // required, and an empty text is refused here.
  ASSERT_TRUE(parse_selection_box("1,2,3,4,5,6,7,8,RGB(600,0,-600)", box));
  EXPECT_EQ(box.frame, 6);
  EXPECT_EQ(box.param2, 8);
  expect_colour(box.colour, {511, 0, -512}, "box");
  EXPECT_FALSE(parse_selection_box("1,2,3,4,5,6,7,8", box));
  EXPECT_FALSE(parse_selection_box("", box));
  EXPECT_TRUE(parse_selection_box("1,2,3,4,5,6,999999999999,8,RGB(0,0,0)", box));
  EXPECT_EQ(box.param1, INT32_MAX);
}

// With no text the record means no track: -1, -1 and no loop. A last track of -1 or 0 is passed
// through as it stands, and any non-zero third number, such as 9, sets the loop.
TEST(cd_audio_info_text, table) {
  struct cd_case {
    const char* text;
    bool ok;
    std::int32_t first, last;
    bool loop;
  };
  const cd_case cases[] = {
      {"", true, -1, -1, false},
      {"3,5,1", true, 3, 5, true},
      {" 3, -1, 0", true, 3, -1, false},
      {"2,0,9", true, 2, 0, true},
      {"3,5", false, -1, -1, false},
      {"a,b,c", false, -1, -1, false},
      {"999999999999,1,1", true, INT32_MAX, 1, true},
  };
  for (const cd_case& c : cases) {
    cd_audio_info a;
    EXPECT_EQ(parse_cd_audio_info(c.text, a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.first, c.first) << c.text;
    EXPECT_EQ(a.last, c.last) << c.text;
    EXPECT_EQ(a.loop, c.loop) << c.text;
  }
  EXPECT_EQ(format_cd_audio_info(3, 5, true), "3,5,1");
  // The loop argument is written as a number, so 2 stays 2 and is not reduced to 1.
  EXPECT_EQ(format_cd_audio_info(3, 5, 2), "3,5,2");
  // A first track of 0 or -1 gives the empty text, which reads back as -1, -1, so the 0 and the 5
  // do not survive.
  EXPECT_EQ(format_cd_audio_info(0, 5, true), "");
  EXPECT_EQ(format_cd_audio_info(-1, -1, false), "");
}

TEST(wave_audio_info_text, table) {
  // The formatted text is also a row of the table below, which makes that row the round trip.
  const shared_string t = format_wave_audio_info(7, true, "./Sound/BGM.WAV");
  EXPECT_EQ(t, "7,1,\"sound/bgm.wav\"");
  struct wave_case {
    std::string text;
    bool ok;
    std::int32_t number;
    bool loop;
    std::string file;
  };
  // The file is the last field, so an unquoted x.wav is ignored as trailing text and the parse
  // still succeeds with an empty name. The comma before it is required all the same.
  const wave_case cases[] = {
      {"", true, 0, false, ""},
      {t.str(), true, 7, true, "sound/bgm.wav"},
      {"0,0," + quote_text(odd_file).str(), true, 0, false, odd_file.str()},
      {" 1, -2,'x.wav'", true, 1, true, "x.wav"},
      {"1,1,x.wav", true, 1, true, ""},  // unquoted: no file
      {"1,1", false, 0, false, ""},      // no "," after the numbers
      {"1", false, 0, false, ""},
  };
  for (const wave_case& c : cases) {
    wave_audio_info w;
    EXPECT_EQ(parse_wave_audio_info(c.text, w), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(w.number, c.number) << c.text;
    EXPECT_EQ(w.loop, c.loop) << c.text;
    EXPECT_EQ(w.file, c.file) << c.text;
  }
}

// The file comes first in this text, and its closing quote must be followed directly by the comma:
// "\"a\" ,1,2,3" is refused. An empty text is refused too.
TEST(stack_info_text, table) {
  const shared_string t = format_stack_info("./Script.TXT", -1, 12, 3);
  EXPECT_EQ(t, "\"script.txt\",-1,12,3");
  struct stack_case {
    std::string text;
    bool ok;
    std::string file;
    std::int32_t message, line, column;
  };
  const stack_case cases[] = {
      {t.str(), true, "script.txt", -1, 12, 3},
      {quote_text(odd_file).str() + ",4,1,1", true, odd_file.str(), 4, 1, 1},
      {"'m.txt', 2, +3, 4x", true, "m.txt", 2, 3, 4},
      {",1,2,3", true, "", 1, 2, 3},  // an unquoted file reads as empty
      {"\"a\" ,1,2,3", false, "", 0, 0, 0},
      {"\"a\",1,2", false, "", 0, 0, 0},
      {"\"a\"", false, "", 0, 0, 0},
      {"\"a\",999999999999,1,1", true, "a", INT32_MAX, 1, 1},
      {"", false, "", 0, 0, 0},
  };
  for (const stack_case& c : cases) {
    stack_info s;
    EXPECT_EQ(parse_stack_info(c.text, s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.file, c.file) << c.text;
    EXPECT_EQ(s.message, c.message) << c.text;
    EXPECT_EQ(s.line, c.line) << c.text;
    EXPECT_EQ(s.column, c.column) << c.text;
  }
  stack_info back;
  // The name holds a double quote and a two-byte character ending in a backslash byte, so quoting
  // and unquoting must agree on where the name ends.
  const shared_string odd = format_stack_info(odd_file, 2, 3, 4);
  ASSERT_TRUE(parse_stack_info(odd, back));
  EXPECT_EQ(format_stack_info(back.file, back.message, back.line, back.column), odd);
}

}  // namespace
}  // namespace vespra
