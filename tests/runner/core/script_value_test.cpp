#include "runner/core/script_value.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

script_value str(const char* s) { return script_value::from_string(shared_string(s)); }
script_value colour(int r, int g, int b) { return script_value::from_colour(packed_colour(r, g, b)); }

TEST(packed_colour, clamps_packs_and_sign_extends) {
  packed_colour c(600, -600, 5);
  EXPECT_EQ(c.red(), 511);
  EXPECT_EQ(c.green(), -512);
  EXPECT_EQ(c.blue(), 5);
  EXPECT_EQ(packed_colour(1, 2, 3).word(), (1 << 20) | (2 << 10) | 3);
  EXPECT_EQ(packed_colour(-1, 0, 0).word(), 0x3FF << 20);
  EXPECT_EQ(packed_colour(-3, 300, 7).clamp_to_display(), packed_colour(0, 255, 7));
  EXPECT_EQ(packed_colour(10, 0, -500).difference(packed_colour(-600, 5, 100)), packed_colour(511, -5, -512));
  packed_colour w = packed_colour::from_word(packed_colour(-512, 511, -1).word());
  EXPECT_EQ(w.red(), -512);
  EXPECT_EQ(w.green(), 511);
  EXPECT_EQ(w.blue(), -1);
}

struct conversion_case {
  script_value v;
  int integer;
  bool boolean;
  int colour;
  const char* text;
};

TEST(script_value, conversions) {
  const conversion_case cases[] = {
      {script_value::empty(), 0, false, 0, ""},
      {script_value::from_integer(-42), -42, true, -42, "-42"},
      {script_value::from_boolean(true), 1, true, 1, "TRUE"},
      {script_value::from_boolean(false), 0, false, 0, "FALSE"},
      {colour(-1, 0, 511), packed_colour(-1, 0, 511).word(), true, packed_colour(-1, 0, 511).word(), "RGB(-1,0,511)"},
      {str("0x1F"), 31, false, 0, "0x1F"},
      {str("010"), 8, true, 10, "010"},
      {str("abc"), 0, false, 0, "abc"},
      {str("TRUE"), 0, true, 1, "TRUE"},
      {str("0"), 0, false, 0, "0"},
      {str("'1'"), 0, false, 0, "'1'"},
      {str("RGB(1,2,3)"), 0, true, packed_colour(1, 2, 3).word(), "RGB(1,2,3)"},
      {str("  -7x"), -7, true, -7, "  -7x"},
      {str("99999999999"), INT32_MAX, true, INT32_MAX, "99999999999"},
      {str("-99999999999"), INT32_MIN, true, INT32_MIN, "-99999999999"},
      {str("0x"), 0, false, 0, "0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.v.to_integer(), c.integer);
    EXPECT_EQ(c.v.to_boolean(), c.boolean);
    EXPECT_EQ(c.v.to_colour(), c.colour);
    EXPECT_EQ(c.v.to_string().view(), c.text);
  }
}

struct compare_case {
  script_value a, b;
  int expected;
};

TEST(script_value, compare) {
  const compare_case cases[] = {
      {script_value::from_boolean(false), script_value::from_boolean(true), -1},
      {script_value::from_boolean(true), script_value::from_boolean(true), 0},
      {script_value::from_boolean(true), colour(0, 0, 1), 0},  // as integers: 1 and 1
      {script_value::empty(), script_value::empty(), 0},
      {script_value::empty(), str("a"), -1},
      {str("10"), script_value::from_integer(9), 1},
      {str("b"), str("a"), 1},
      {colour(1, 0, 0), colour(0, 511, 511), 1},
      {colour(-1, 0, 0), colour(0, 0, 0), 1},  // red -1 is the 10-bit pattern 0x3FF
      {script_value::from_integer(-5), script_value::from_integer(3), -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.to_string().view() << " ? " << c.b.to_string().view();
}

struct arithmetic_case {
  script_value a, b;
  bool add;
  script_value expected;
};

TEST(script_value, add_and_subtract) {
  const arithmetic_case cases[] = {
      {colour(500, 0, 0), colour(100, 0, 0), true, colour(511, 0, 0)},
      {colour(-500, 0, 0), colour(100, 0, 0), false, colour(-512, 0, 0)},
      {script_value::from_integer(1), str("a"), true, str("1a")},
      {str("a"), script_value::empty(), true, str("a")},
      {str("7"), str("3"), false, script_value::from_integer(4)},
      {script_value::from_boolean(true), script_value::from_boolean(true), true, script_value::from_integer(2)},
      {script_value::from_integer(INT32_MAX), script_value::from_integer(1), true,
       script_value::from_integer(INT32_MIN)},
      {colour(1, 2, 3), script_value::empty(), true, colour(1, 2, 3)},
      {str("RGB(5,5,5)"), colour(1, 2, 3), false, colour(4, 3, 2)},
      {script_value::empty(), script_value::empty(), true, script_value::empty()},
      {script_value::empty(), script_value::empty(), false, script_value::empty()},
      {script_value::from_integer(3), colour(0, 0, 1), false, script_value::from_integer(2)},
  };
  for (auto c : cases) {
    script_value r = c.a;
    if (c.add)
      r.add_values(c.b);
    else
      r.subtract_values(c.b);
    EXPECT_EQ(r, c.expected) << r.to_string().view() << " want " << c.expected.to_string().view();
  }
}

struct parse_case {
  std::string text;
  script_value expected;
  std::size_t consumed;
};

TEST(parse_value, every_literal_form) {
  const parse_case cases[] = {
      {"  -12,3", script_value::from_integer(-12), 5},
      {"42", script_value::from_integer(42), 2},
      {"-x", script_value::from_integer(0), 0},
      {"2147483647", script_value::from_integer(INT32_MAX), 10},
      {"2147483648", script_value::from_integer(INT32_MAX), 10},
      {"-2147483649", script_value::from_integer(INT32_MIN), 11},
      {"4294967297", script_value::from_integer(INT32_MAX), 10},
      {"'it''s'", str("it"), 4},
      {"\"a\\nb\" x", str("a\nb"), 6},
      {"rGb(1,-2,3) ", colour(1, -2, 3), 11},
      {"RGB(600,0,-9999999999)", colour(511, 0, -512), 22},
      {"RGB(1,2", colour(1, 2, 0), 3},
      {"RGB (1,2,3)", colour(0, 0, 0), 3},
      {"true", script_value::from_boolean(true), 4},
      {"False", script_value::from_boolean(false), 5},
      {"NUL", script_value::empty(), 3},
      {"other", script_value::empty(), 5},
      {"\x82\xA0", script_value::empty(), 1},
      {",", script_value::empty(), 1},
      {"   ", script_value::empty(), 3},
      {"", script_value::empty(), 0},
  };
  for (const auto& c : cases) {
    const char* cursor = c.text.c_str();
    script_value v = parse_value(&cursor);
    EXPECT_EQ(v, c.expected) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(cursor - c.text.c_str()), c.consumed) << c.text;
  }
}

TEST(script_value, empty_value_is_kind_zero) {
  EXPECT_EQ(empty_value.kind(), kind_empty);
  EXPECT_TRUE(empty_value.to_string().empty());
  EXPECT_STREQ(kind_name(kind_colour), "color");
  EXPECT_STREQ(kind_name(kind_empty), "nul");
}

}  // namespace
}  // namespace vespra
