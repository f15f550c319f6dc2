/*
 * Runs the descriptor formatters, parsers, term scanner, transition stepper and pattern stripper
 * against literal texts. Formatted texts go through rewrite_descriptor and must come back byte for
 * byte, while for malformed ones just its success flag counts. Stepping and stripping both take a
 * text and give a text, and an empty result from stepping means there is nothing left to run. The
 * constants A and B are the nested terms in most cases, so an expected text is built from the same
 * pieces as its input.
 */
#include "runner/graphics/image_descriptor.h"

#include "tests/support/runner/descriptor_rewrite.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace vespra {
namespace {

using namespace std::string_literals;
using test_support::rewrite_descriptor;

const std::string A = "l('a.bmp')";
const std::string B = "c(RGB(0,0,0))";

// Drops the rewritten text and keeps the flag, which starts as false so that a rewrite that never
// sets it counts as not read.
bool reads(std::string_view text) {
  bool ok = false;
  rewrite_descriptor(text, ok);
  return ok;
}

TEST(image_descriptor, every_letter_reads_back_as_written) {
  // The channels touch both ends of the range -512 to 511, so a narrower or unsigned field would
  // change the text.
  const packed_colour red(-1, 0, 511), offset(-512, 17, -3);
  // Serves below as the inner term of other descriptors, where its own commas and parentheses must
  // not split the outer one.
  const std::string fill = format_fill_descriptor(1, 2, 3, 4, red, A).str();
  // The alpha descriptor appears twice because a mask equal to the second image is left out of the
  // text: the first has two terms, the second three.
  const std::vector<std::string> written = {
      format_load_descriptor("./BG/Room1.BMP").str(),
      format_load_descriptor("dir\\\x95\x5C\"q\".png").str(),  // a trail byte 5C and quotes
      format_colour_descriptor(red).str(),
      fill,
      format_blend_fill_descriptor(128, -5, -6, 800, 600, red, fill).str(),
      format_offset_descriptor(0, 0, 10, 10, offset, B).str(),
      format_grey_descriptor(INT32_MIN, INT32_MAX, 0, -1, offset, "").str(),
      format_blit_descriptor(10, 20, "", A).str(),
      format_stretch_descriptor(1, 2, 3, 4, A, fill).str(),
      format_alpha_descriptor(5, 6, A, B, B).str(),
      format_alpha_descriptor(5, 6, A, B, fill).str(),
      format_cross_fade_descriptor(0, 1, 16, 3, 4, 0, 0, 800, 600, A, B).str(),
      format_slide_descriptor(3, -20, 600, A, B).str(),
      format_row_wipe_descriptor(2, 16, 7, A, B).str(),
      format_column_wipe_descriptor(2, -16, 7, A, B).str(),
      format_shake_descriptor(1, 8, 10, 9, fill).str(),
      "o(" + fill + ")",
  };
  for (const auto& text : written) {
    bool ok = false;
    // A has single quotes although format_load_descriptor writes double ones, so equality also
    // shows that nested terms are carried as written and not put into a standard form.
    EXPECT_EQ(rewrite_descriptor(text, ok), text);
    EXPECT_TRUE(ok) << text;
  }
  EXPECT_EQ(format_empty_descriptor().str(), "");
}

TEST(image_descriptor, documented_cases) {
  // The written name loses its leading ./ and its capitals. Reading then accepts either kind of
  // quote around it.
  EXPECT_EQ(format_load_descriptor("./BG/Room1.BMP").str(), "l(\"bg/room1.bmp\")");
  for (const char* text : {"l(\"bg/room1.bmp\")", "l('bg/room1.bmp')"}) {
    shared_string name;
    EXPECT_TRUE(parse_load_descriptor(text, name));
    EXPECT_EQ(name.str(), "bg/room1.bmp");
  }

  EXPECT_EQ(format_colour_descriptor(packed_colour(-1, 0, 0)).str(), "c(RGB(-1,0,0))");
  packed_colour c;
  // Channels out of range are clamped, not refused: 600 becomes 511 and -999 becomes -512.
  EXPECT_TRUE(parse_colour_descriptor("c(RGB(600,0,-999))", c));
  EXPECT_EQ(c, packed_colour(511, 0, -512));

  // The short form loses nothing, because a reader that finds two terms takes the second as the
  // mask. A mask equal to the first image still has to be written out.
  EXPECT_EQ(format_alpha_descriptor(0, 0, A, B, B).str(), "a(0,0," + A + "," + B + ")");
  EXPECT_EQ(format_alpha_descriptor(0, 0, A, B, A).str(), "a(0,0," + A + "," + B + "," + A + ")");
  alpha_descriptor a;
  EXPECT_TRUE(parse_alpha_descriptor("a(0,0," + A + "," + B + ")", a));
  EXPECT_EQ(a.mask.str(), B);

  blit_descriptor b;
  // An empty base is allowed, but its comma is not optional: the same text without the empty slot
  // is refused below.
  EXPECT_TRUE(parse_blit_descriptor("b(10,20,,l('x.png'))", b));
  EXPECT_EQ(b.base.str(), "");
  EXPECT_EQ(b.source.str(), "l('x.png')");
  EXPECT_FALSE(parse_blit_descriptor("b(10,20,l('x.png'))", b));
  fill_descriptor f;
  // The two parentheses at the end close RGB and c, so the fill itself stays open.
  EXPECT_FALSE(parse_fill_descriptor("i(1,2,3,4,RGB(0,0,0),c(RGB(1,1,1))", f));

  const std::string text = "l('a)b'),c(RGB(0,0,0))";
  const char* cursor = text.c_str();
  // A parenthesis inside quotes does not close the term. The cursor stops 8 bytes on, at the
  // comma, which is left for the caller.
  EXPECT_EQ(scan_descriptor_term(&cursor).str(), "l('a)b')");
  EXPECT_EQ(cursor, text.c_str() + 8);
  // A term is one letter directly followed by an opening parenthesis. Anything else gives an empty
  // text and leaves the cursor in place.
  for (const char* stay : {",c(RGB(0,0,0))", "lx(1)"}) {
    const char* p = stay;
    EXPECT_EQ(scan_descriptor_term(&p).str(), "");
    EXPECT_EQ(p, stay);
  }

  struct step_case {
    std::string text;
    int n;
    std::string after;
  };
  const std::string t = "t(0,0,16,0,0,0,0,800,600," + A + "," + B + ")";
  const std::string y = "y(0,-20,600," + A + "," + B + ")";
  const std::string h = "h(0,16,0," + A + "," + B + ")";
  const std::string s = "s(0,8,10,0," + A + ")";
  // Most pairs of rows sit on either side of the end. The slide covers 20 a step out of 600, so
  // step 29 is at 580 and step 30 ends it. The cross-fade at 16 a step has 240 at step 15 and ends
  // with 256 at step 16. The shake with 10 as its third number ends at step 20. A text that cannot
  // be stepped, such as a plain colour, gives the same empty result as a finished one.
  const std::vector<step_case> steps = {
      {t, 15, "t(15,0,16,0,0,0,0,800,600," + A + "," + B + ")"},
      {t, 16, ""},
      {y, 29, "y(29,-20,600," + A + "," + B + ")"},
      {y, 30, ""},
      {h, 7, "h(7,16,0," + A + "," + B + ")"},
      {h, 8, ""},
      {"h(0,0,0," + A + "," + B + ")", 0, ""},
      {s, 19, "s(19,8,10,0," + A + ")"},
      {s, 20, ""},
      {B, 1, ""},
      {"", 1, ""},
      {"t(0,0,16," + A + ")", 1, ""},
  };
  for (const auto& c : steps) EXPECT_EQ(advance_transition(c.text, c.n).str(), c.after) << c.text << " + " << c.n;

  // The cycle is 6 steps long: both directions along y, both along x, then two at rest. The
  // seventh entry checks that it starts again.
  const point offsets[] = {{0, -8}, {0, 8}, {-8, 0}, {8, 0}, {0, 0}, {0, 0}, {0, -8}};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(shake_offset(i, 8), offsets[i]) << "step " << i;

  // The star stands for one whole term. Where the text before it, a term and the text after it
  // follow each other, the term alone is left in their place.
  EXPECT_EQ(
      strip_descriptor_pattern("b(0,0,b(0,400,l('w.bmp'),c(RGB(0,0,0))),c(RGB(1,1,1)))", "b(0,400,*,c(RGB(0,0,0)))")
          .str(),
      "b(0,0,l('w.bmp'),c(RGB(1,1,1)))");
  const std::string base = "b(0,0," + A + "," + B + ")";
  // A prefix that is not found changes nothing. A pattern without a star cuts the text where the
  // pattern begins, which keeps the 5 bytes before it.
  EXPECT_EQ(strip_descriptor_pattern(base, "q(*)").str(), base);
  EXPECT_EQ(strip_descriptor_pattern(base, ",l(").str(), "b(0,0");  // found at byte 5
}

TEST(image_descriptor, malformed_texts_do_not_read) {
  struct row {
    std::string text;
    bool ok;
  };
  // The rows that do read mark the limits of the tolerance: empty terms, blanks before numbers and
  // text after the closing parenthesis. A blank after a number fails because a comma has to come
  // next. The last row needs the s suffix, since a plain literal would end at its NUL.
  const std::vector<row> rows = {
      {"", false},
      {"i", false},
      {"i(", false},
      {"I(1,2,3,4,RGB(0,0,0)," + B + ")", false},  // the letter is compared as it is
      {"i(1,2,3,4,RGB(0,0,0)" + B + ")", false},   // no comma after the colour
      {"i(1,2,3,4,RGB(0,0,0,0)," + B + ")", false},
      {"i(1 ,2,3,4,RGB(0,0,0)," + B + ")", false},
      {"i( 1, 2,3,4,RGB( 1,2,3)," + B + ")", true},  // %d passes over blanks before a number
      {"i(1,2,3,4,rgb(0,0,0)," + B + ")", false},
      {"i(1,2,3,x,RGB(0,0,0)," + B + ")", false},
      {"i(1,2,3,4,RGB(0,0,0)," + B, false},
      {"c(RGB(1,2,3)", false},
      {"c(RGB(1,2))", false},
      {"c(RGB(1,2,3)))", true},
      {"l(bg.bmp)", false},  // an unquoted name reads as empty and stays
      {"l('a.bmp'", false},
      {"l('a.bmp')tail", true},  // only the closing parenthesis is asked for
      {"b(1,2," + A + ")", false},
      {"b(1,2," + A + "," + B, false},
      {"b(1,2,,)", true},
      {"a(1,2," + A + ")", false},
      {"a(1,2," + A + "," + B + "," + A + "," + B + ")", false},
      {"t(1,2,3,4,5,6,7,8,," + A + "," + B + ")", false},
      {"t(1,2,3,4,5,6,7,8,9," + A + B + ")", false},
      {"y(1,2," + A + "," + B + ")", false},
      {"h(0,16,0," + A + "," + B, false},
      {"v(0,16,0," + A + ";" + B + ")", false},
      {"s(0,8,10," + A + ")", false},
      {"o()", true},
      {"o(" + A, false},
      {"x(1,2)", false},
      {"i(1,2,3,4,RGB(0,0,0),\0c(RGB(0,0,0)))"s, false},
  };
  for (const auto& r : rows) EXPECT_EQ(reads(r.text), r.ok) << r.text;
}

TEST(image_descriptor, huge_numbers_saturate_and_steps_end_at_32_bits) {
  fill_descriptor f;
  // The third and fourth numbers lie just one past the 32-bit limits and must stop there, not wrap
  // round to the other sign. The colour numbers end up in the narrower channel range.
  ASSERT_TRUE(
      parse_fill_descriptor("i(99999999999,-99999999999,2147483648,-2147483649,RGB(99999999999,-99999999999,"
                            "0)," +
                                B + ")",
                            f));
  EXPECT_EQ(f.x, INT32_MAX);
  EXPECT_EQ(f.y, INT32_MIN);
  EXPECT_EQ(f.width, INT32_MAX);
  EXPECT_EQ(f.height, INT32_MIN);
  EXPECT_EQ(f.colour, packed_colour(511, -512, 0));

  struct step_case {
    std::string text;
    int n;
    std::string after;
  };
  // A step counter that would leave the 32-bit range ends the transition in either direction. The
  // last row shows it: the shake would otherwise run to twice its third number. Where a counter is
  // multiplied by a speed of 2147483647, the product needs 64 bits, and advancing by 0 must still
  // return the text unchanged.
  const std::vector<step_case> steps = {
      {"t(2147483647,0,1,0,0,0,0,1,1," + A + "," + B + ")", 1, ""},
      {"t(-2147483648,0,1,0,0,0,0,1,1," + A + "," + B + ")", -1, ""},
      {"t(-2147483647,0,2147483647,0,0,0,0,1,1," + A + "," + B + ")", 0,
       "t(-2147483647,0,2147483647,0,0,0,0,1,1," + A + "," + B + ")"},
      {"t(0,0,0,0,0,0,0,1,1," + A + "," + B + ")", 1, ""},  // speed below 1 ends at once
      {"y(0,2147483647,2147483647," + A + "," + B + ")", 1, ""},
      {"y(0,-2147483648,2147483647," + A + "," + B + ")", 1, ""},
      {"y(0,0,600," + A + "," + B + ")", 1, ""},
      {"h(0,-2147483648,0," + A + "," + B + ")", 1, "h(1,-2147483648,0," + A + "," + B + ")"},
      {"v(1073741823,-2147483648,0," + A + "," + B + ")", 1, ""},
      {"s(0,8,2147483647," + A + ")", 2147483647, ""},
      {"s(0,8,2147483647,0," + A + ")", 2147483647, "s(2147483647,8,2147483647,0," + A + ")"},
      {"s(2147483647,8,2147483647,0," + A + ")", 1, ""},
  };
  for (const auto& c : steps) EXPECT_EQ(advance_transition(c.text, c.n).str(), c.after) << c.text << " + " << c.n;

  // Step 0 negates the amplitude, and INT32_MIN has no positive counterpart in 32 bits, so the
  // result stops at INT32_MAX.
  EXPECT_EQ(shake_offset(1, INT32_MIN), (point{0, INT32_MIN}));
  EXPECT_EQ(shake_offset(0, INT32_MIN), (point{0, INT32_MAX}));
  // Negative steps do not run the cycle backwards: -1 moves along y, where step 5 rests. INT32_MIN
  // leaves a remainder of -2 by 6 and so rests like step -2.
  EXPECT_EQ(shake_offset(-1, 5), (point{0, 5}));
  EXPECT_EQ(shake_offset(-2, 5), (point{0, 0}));
  EXPECT_EQ(shake_offset(INT32_MIN, 5), (point{0, 0}));
}

TEST(image_descriptor, terms_and_kinds) {
  struct term_case {
    std::string text;
    std::string term;  // what scan_descriptor_term takes
  };
  const std::vector<term_case> terms = {
      {"b(1,2,c(", "b(1,2,c("},                // an unbalanced term ends with the text
      {"l(\"a\\\")b\"),x", "l(\"a\\\")b\")"},  // an escaped quote stays inside the literal
      {"l('unended", "l('unended"},
      {"c(RGB(0\0,0,0)),x"s, "c(RGB(0"},  // a NUL ends the text
      {"(x)", ""},
      {"", ""},
      {"9(1)", ""},
  };
  for (const auto& c : terms) {
    const char* p = c.text.data();
    // The end is passed so that the bytes after an embedded NUL are within reach, and the scan
    // must still stop at the NUL. The cursor has to move by exactly the length of the returned
    // term.
    EXPECT_EQ(scan_descriptor_term(&p, c.text.data() + c.text.size()).str(), c.term) << c.text;
    EXPECT_EQ(p, c.text.data() + c.term.size()) << c.text;
  }
  const std::string cut = "b(1,2,c(RGB(0,0,0)))";
  const char* p = cut.data();
  // An explicit end holds even where the text goes on: 9 bytes stop the scan inside RGB.
  EXPECT_EQ(scan_descriptor_term(&p, cut.data() + 9).str(), "b(1,2,c(R");

  struct kind_case {
    std::string text;
    bool never_cached, load, transition;
    int factor;
  };
  // The leading letter decides, as texts like t(0) are classed although they have too few numbers
  // to parse. A shake is never cached, yet it does not count as a transition.
  const std::vector<kind_case> kinds = {
      {"", true, false, false, 1},      {B, true, false, false, 1},       {A, false, true, false, 1},
      {"t(0)", true, false, true, 2},   {"y(0)", true, false, true, 1},   {"h(0)", true, false, true, 1},
      {"v(0)", true, false, true, 1},   {"s(0)", true, false, false, 1},  {"b(0)", false, false, false, 1},
      {"o(x)", false, false, false, 1}, {"i(0)", false, false, false, 1},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(is_never_cached_descriptor(k.text), k.never_cached) << k.text;
    EXPECT_EQ(is_load_descriptor(k.text), k.load) << k.text;
    EXPECT_EQ(is_transition_descriptor(k.text), k.transition) << k.text;
    EXPECT_EQ(transition_step_factor(k.text), k.factor) << k.text;
  }

  // Step 3 with amplitude 8 gives the fourth entry of the shake cycle. A text that is cut short or
  // is no shake gives no offset.
  EXPECT_EQ(descriptor_shake_offset("s(3,8,10,0," + A + ")"), (point{8, 0}));
  EXPECT_EQ(descriptor_shake_offset("s(3,8"), (point{0, 0}));
  EXPECT_EQ(descriptor_shake_offset(B), (point{0, 0}));
}

// With a star as the inner text this yields the pattern itself, so wrapper and pattern cannot
// drift apart.
std::string wrap(const std::string& inner) { return "b(0,400," + inner + "," + B + ")"; }

TEST(image_descriptor, strip_takes_out_every_wrapper) {
  const std::string pattern = wrap("*");
  struct row {
    std::string base, pattern, result;
  };
  // Wrappers are removed both when nested in each other and when side by side in one text. An
  // empty pattern or a lone star has no fixed text to find and leaves the base as it is.
  const std::vector<row> rows = {
      {wrap(A), pattern, A},
      {wrap(wrap(A)), pattern, A},
      {"b(0,0," + wrap(A) + "," + wrap(B) + ")", pattern, "b(0,0," + A + "," + B + ")"},
      {wrap(A), "", wrap(A)},
      {wrap(A), "*", wrap(A)},
      {wrap(A), "b(0,400,*,c(RGB(1,1,1)))", wrap(A)},  // the suffix does not follow
      {"x" + wrap(A), "*" + B + ")", "x" + wrap(A)},   // empty prefix: the term must start the text
      {A + ",0)", "*,0)", A},
      {"\x81"
       "b(0,400," +
           A + "," + B + ")",
       pattern,
       "\x81"
       "b(0,400," +
           A + "," + B + ")"},  // a trail byte is no match
  };
  for (const auto& r : rows) EXPECT_EQ(strip_descriptor_pattern(r.base, r.pattern).str(), r.result) << r.base;
}

TEST(image_descriptor, strip_keeps_terms_nested_past_the_cap) {
  const std::string pattern = wrap("*");
  // With exactly max_descriptor_nesting wrappers all of them go. One level more leaves a single
  // wrapper around A.
  std::string at_cap = A, past_cap = A;
  for (int i = 0; i < max_descriptor_nesting; ++i) at_cap = wrap(at_cap);
  past_cap = wrap(at_cap);
  EXPECT_EQ(strip_descriptor_pattern(at_cap, pattern).str(), A);
  EXPECT_EQ(strip_descriptor_pattern(past_cap, pattern).str(), wrap(A));
}

}  // namespace
}  // namespace vespra
