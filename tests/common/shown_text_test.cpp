#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct shown_case {
  const char* what;
  std::string text;
  std::string shown;  // by shown_text
};

const shown_case shown_cases[] = {
    {"plain", "a.txt", "a.txt"},
    {"japanese", "表示/曲01.ogg", "表示/曲01.ogg"},
    {"empty", "", ""},
    {"title_sequence",
     "a\x1b]0;PWNED\x07"
     "b.txt",
     "a\\x1b]0;PWNED\\x07b.txt"},
    {"line_break", "line1\nline2.txt", "line1\\x0aline2.txt"},
    {"carriage_return", "a\rb", "a\\x0db"},
    {"tab", "a\tb", "a\\x09b"},
    {"del", "a\x7f", "a\\x7f"},
    {"nul", "a\0b"s, "a\\x00b"},
    {"after_japanese", "表\x1b[1m", "表\\x1b[1m"},
    // C1 controls as UTF-8: U+009B is CSI to some terminals.
    {"c1_csi",
     "a\xc2\x9b"
     "31m",
     "a\\xc2\\x9b31m"},
    {"c1_first_and_last", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
    {"no_break_space_stays",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    // Bytes that are no part of a UTF-8 character: each on its own, the rest as it is.
    {"lone_c1_byte",
     "a\x9b"
     "31m",
     "a\\x9b31m"},
    {"cut_character", "表"s.substr(0, 2) + "x", "\\xe8\\xa1x"},
    {"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"four_bytes", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
    {"latin1_name", "caf\xe9.txt", "caf\\xe9.txt"},
    // A backslash is no control: names keep their separators, and escaping twice changes nothing.
    {"backslash", "bg\\a.bmp", "bg\\a.bmp"},
    {"already_shown", "a\\x1bb", "a\\x1bb"},
};

TEST(shown_text, controls_and_bytes_outside_utf8_are_escaped) {
  for (const auto& c : shown_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(common::shown_text(c.text), c.shown);
    EXPECT_EQ(common::shown_text(c.shown), c.shown);
  }
}

TEST(shown_text, no_byte_below_0x20_or_0x7f_ever_comes_out) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& shown : {common::shown_text(every), common::shown_control_bytes(every)}) {
    for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << static_cast<int>(c);
  }
}

// A box's text: its own line breaks stay (CR LF as one), every other control shows escaped.
TEST(shown_lines, keeps_the_line_breaks_and_escapes_the_rest) {
  EXPECT_EQ(common::shown_lines("in\x1b]0;x\x07.pak: 開けません\r\n\tb\x7f\xc2\x9b\n"),
            "in\\x1b]0;x\\x07.pak: 開けません\n\\x09b\\x7f\\xc2\\x9b\n");
  EXPECT_EQ(common::shown_lines("\n\n"), "\n\n");
  for (const auto& c : shown_cases) {
    if (c.text.find_first_of("\r\n") != std::string::npos) continue;
    EXPECT_EQ(common::shown_lines(c.text), c.shown) << c.what;
  }
}

TEST(shown_control_bytes, escapes_only_c0_and_del_so_cp932_stays_whole) {
  // 表 is 0x95 0x5C in CP932, and 0x9B is a lead byte there, never a control.
  EXPECT_EQ(common::shown_control_bytes("\x95\x5C\x9B\x40\x1b[1m\x7f\n"), "\x95\x5C\x9B\x40\\x1b[1m\\x7f\\x0a");
  EXPECT_EQ(common::shown_control_bytes("plain"), "plain");
}

TEST(take_utf8, takes_one_strict_character) {
  std::string_view s = "表a";
  EXPECT_EQ(common::take_utf8(s), 0x8868u);
  EXPECT_EQ(s, "a");
  std::string_view bad = "\xc0\xaf";
  EXPECT_EQ(common::take_utf8(bad), std::nullopt);
  EXPECT_EQ(bad.size(), 2u);
  std::string_view empty;
  EXPECT_EQ(common::take_utf8(empty), std::nullopt);
}

}  // namespace
