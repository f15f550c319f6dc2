#include "runner/core/shared_string.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

using namespace std::string_literals;

TEST(shared_string, copies_keep_their_text_after_a_write) {
  shared_string a("abc");
  shared_string b = a;
  a.append("def");
  a.writable_text()[0] = 'X';
  EXPECT_EQ(b.view(), "abc");
  EXPECT_EQ(a.view(), "Xbcdef");
}

TEST(shared_string, append_to_itself_doubles_and_empty_takes_the_other) {
  shared_string a("xy");
  a.append(a);
  EXPECT_EQ(a.view(), "xyxy");
  shared_string e;
  e.append(a);
  EXPECT_EQ(e, a);
  EXPECT_EQ(shared_string().length(), 0u);
  EXPECT_STREQ(shared_string().c_str(), "");
}

TEST(shared_string, embedded_nul_is_kept_by_every_length_based_operation) {
  shared_string a(std::string_view("a\0b", 3));
  EXPECT_EQ(a.length(), 3u);
  shared_string b("x");
  b.append(a);
  EXPECT_EQ(b.view(), "xa\0b"s);
  EXPECT_EQ(a.substring(1).view(), "\0b"s);
  EXPECT_EQ(a.concat(a).length(), 6u);
  EXPECT_EQ(a.compare(shared_string("a")), 1);  // longer sorts after its prefix
  EXPECT_EQ(shared_string("a").compare(a), -1);
  EXPECT_EQ(quote_text(a).view(), "\"a\\x00b\"");
}

TEST(shared_string, substring_clamps_position_and_length) {
  shared_string s("hello");
  EXPECT_TRUE(s.substring(9, 2).empty());
  EXPECT_EQ(s.substring(1, UINT32_MAX).view(), "ello");
  EXPECT_EQ(s.substring(1, 2).view(), "el");
  EXPECT_TRUE(s.substring(5).empty());
}

TEST(shared_string, compare_is_unsigned_byte_order) {
  EXPECT_EQ(shared_string("\x81").compare(shared_string("z")), 1);
  EXPECT_EQ(shared_string("a").compare(shared_string("b")), -1);
  EXPECT_EQ(shared_string("b").compare(shared_string("b")), 0);
  EXPECT_EQ(shared_string().compare(shared_string("")), 0);
  EXPECT_LT(shared_string("abc"), shared_string("abd"));
}

struct nocase_case {
  std::string a, b;
  int expected;
};

TEST(compare_nocase, folds_ascii_only_and_never_a_trail_byte) {
  const nocase_case cases[] = {
      {"Hello", "hELLO", 0},
      {"abc", "abcd", -1},
      {"abcd", "abc", 1},
      {"", "", 0},
      {"\x83\x41", "\x83\x61", -1},   // trail byte 'A' is not folded
      {"\x83\x41x", "\x83\x41X", 0},  // folding resumes after the pair
      {"a\x83\x41", "A\x83\x41", 0},
      {"\x83", "\x83", 0},              // a lone lead byte at the end
      {"\x83\x00Q"s, "\x83\x00q"s, 0},  // NUL is never a trail byte
      {"[", "{", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_nocase(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(text_helpers, trail_bytes_and_case_mapping) {
  std::string t = "a\x83\x41Z\x82";
  EXPECT_FALSE(is_trail_byte(t, 0));
  EXPECT_FALSE(is_trail_byte(t, 1));
  EXPECT_TRUE(is_trail_byte(t, 2));
  EXPECT_FALSE(is_trail_byte(t, 3));
  EXPECT_FALSE(is_trail_byte(t, 4));
  EXPECT_FALSE(is_trail_byte(t, 5));
  EXPECT_FALSE(is_trail_byte("", 0));
  EXPECT_EQ(to_upper("ab\x83\x61z\x82").view(), "AB\x83\x61Z\x82");
  EXPECT_EQ(to_lower("AB\x83\x41Z").view(), "ab\x83\x41z");
  EXPECT_EQ(to_lower("\xE0Q").view(), "\xE0Q");  // 0xE0 is a lead byte
  EXPECT_EQ(to_lower("\xF0Q").view(), "\xF0q");  // 0xF0 is not
  EXPECT_EQ(to_lower("\xA0Q").view(), "\xA0q");
}

TEST(format_string, long_results_whole_and_empty_results_empty) {
  std::string long_text(300, 'q');
  EXPECT_EQ(format_string("<%s>", long_text.c_str()).view(), "<" + long_text + ">");
  EXPECT_TRUE(format_string("%s", "").empty());
  EXPECT_EQ(format_string("%d-%s", 7, "x").view(), "7-x");
  // A formatter error (a wide character with no form in the C locale) ends in the empty text.
  EXPECT_TRUE(format_string("%ls", L"\u00e9").empty());
}

TEST(quote_string, escapes) {
  EXPECT_EQ(quote_string("a\tb\nc\rd\"e\\f").view(), "\"a\\tb\\nc\\rd\\\"e\\\\f\"");
  EXPECT_EQ(quote_string("\x01\x1F\x7F\xA0").view(), "\"\\x01\\x1F\x7F\xA0\"");
  EXPECT_EQ(quote_string("\x95\x5C").view(), "\"\x95\x5C\"");  // trail 0x5C stays bare
  EXPECT_EQ(quote_string("a\x82").view(), "\"a\\x82\"");       // a lone lead byte is escaped
  EXPECT_EQ(quote_string("").view(), "\"\"");
}

TEST(unquote_string, round_trips) {
  const std::string texts[] = {
      "",
      "plain",
      "\x95\x5C\x95\x5C",     // trail byte 0x5C
      "\x82\x9F",             // trail byte in the lead range
      "ends in a lead \x82",  // lone lead byte at the end
      "\x82",
      "tab\there\nline\rcr",
      "\x01\x02\x1F quote\" back\\slash 'apos'",
      "nul\0inside"s,
      "\x82\0after"s,  // a lead byte before a NUL
      "\xE0\x40\xEF\xFC\xF0\xFF",
  };
  for (const std::string& t : texts) {
    shared_string q = quote_string(t);
    const char* cursor = q.c_str();
    shared_string back = unquote_string(&cursor, q.data() + q.length());
    EXPECT_EQ(back.view(), t);
    EXPECT_EQ(cursor, q.data() + q.length());
  }
}

struct unquote_case {
  std::string literal;
  std::string expected;
  std::size_t consumed;
};

TEST(unquote_string, reads_the_literal_forms) {
  const unquote_case cases[] = {
      {"'a\"b' rest", "a\"b", 5},
      {"\"a'b\" rest", "a'b", 5},
      {"\"\\q\\\\\"", "q\\", 6},
      {"\"\\x41\\x4g\\x\"", "A\x04g\0"s, 12},
      {"\"\\n\\r\\t\"", "\n\r\t", 8},
      {"\"no close", "no close", 9},
      {"\"ends in backslash\\", "ends in backslash", 19},
      {"\"\x82\"", "\x82\"", 3},  // a trail byte is never the closing quote
      {"\"\x82", "\x82", 2},      // nor the end of the text
      {"x'a'", "", 0},
      {"", "", 0},
      {"\"\\x123\"",
       "\x12"
       "3",
       7},
  };
  for (const auto& c : cases) {
    const char* cursor = c.literal.c_str();
    shared_string r = unquote_string(&cursor);
    EXPECT_EQ(r.view(), c.expected) << c.literal;
    EXPECT_EQ(static_cast<std::size_t>(cursor - c.literal.c_str()), c.consumed) << c.literal;
  }
}

struct find_case {
  std::string text, pattern;
  int start;
  int expected;
};

TEST(find_string, finds_on_character_boundaries) {
  const find_case cases[] = {
      {"abcabc", "", 3, 0},
      {"abcabc", "bc", 0, 1},
      {"abcabc", "bc", 2, 4},
      {"abc", "c", 9, -1},
      {"abc", "c", -7, 2},                  // a negative start counts as 0
      {"\x83\x41\x42", "\x41\x42", 0, -1},  // only on a trail byte
      {"\x83\x41\x41\x42", "\x41\x42", 0, 2},
      {"abc", "abcd", 0, -1},
      {"ab\x82", "\x82", 0, 2},
      {"a\x95\x5C\\", "\\", 0, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_string(c.text, c.pattern, c.start), c.expected) << c.text << " / " << c.pattern;
}

}  // namespace
}  // namespace vespra
