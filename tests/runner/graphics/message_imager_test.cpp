/*
 * Draws texts with backslash escapes through message_imager and checks pen, ink, colour, dirty
 * rectangle and log. A fake glyph source stands in for the font: it records the codes and sizes
 * asked of it and has a computable ink pattern, so whole canvases can be predicted. The imager
 * keeps its state between calls: a text that extends the last one draws only what was added, while
 * a different one clears and starts again. Several tests depend on that order of calls. A last
 * test uses a real font where one is installed.
 */
#include "runner/graphics/message_imager.h"

#include "platform/freetype/freetype_glyph_source.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vespra {
namespace {

using test_support::fake_glyph_source;
using test_support::log_capture;

// T 255 over black, the value of an untouched canvas pixel.
constexpr std::uint32_t clear_pixel = 0xFF000000u;

class imager_test : public ::testing::Test {
 protected:
  void SetUp() override { make(false); }
  // Builds a fresh imager and fake, dropping the pair before it. A test that needs anti-aliasing
  // calls this again after SetUp, and glyphs_ then points to the new fake with its counters at
  // their start.
  void make(bool anti_alias) {
    auto fake = std::make_unique<fake_glyph_source>();
    // The pointer must be taken before the move, which leaves fake empty.
    glyphs_ = fake.get();
    imager_ = std::make_unique<message_imager>(std::move(fake));
    imager_->set_anti_alias(anti_alias);
    imager_->set_font_face("face");
    ASSERT_TRUE(imager_->set_canvas_size(800, 600));
  }
  // Lists the codes in the order they were asked for, over the whole life of the fake: a second
  // text adds to the first. A lead byte without its second byte is not above 0xFF and appears as
  // itself.
  std::string codes() const {
    std::string s;
    for (auto c : glyphs_->codes) s += c > 0xFF ? '#' : static_cast<char>(c);
    return s;
  }
  // The result of pixel_at is used without a check, so x and y must lie on the canvas.
  std::uint32_t at(int x, int y) const { return *imager_->canvas().pixel_at(x, y); }

  // Owned by imager_, and valid only until make() replaces it.
  fake_glyph_source* glyphs_ = nullptr;
  std::unique_ptr<message_imager> imager_;
};

// Layout: where the pen ends, which characters were inked and the drawn
// rectangle. Plain glyph mode, so a character's square is its own rectangle.
struct layout_case {
  const char* what;
  std::string text;
  // Where the next character would stand, not the edge of the ink.
  point pen;
  std::string codes;  // '#' for a double-byte code
  // Position and size, cut to the canvas; empty when nothing was inked.
  rect drawn;
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.what; }

class imager_layout : public imager_test, public ::testing::WithParamInterface<layout_case> {};

TEST_P(imager_layout, PlacesTheCharacters) {
  const auto& c = GetParam();
  // Starts as a non-empty rectangle, so the cases that draw nothing also prove that it is
  // overwritten.
  rect dirty{1, 1, 1, 1};
  // Mode 0 turns off the shadow, which would otherwise widen the rectangles.
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)" + c.text, &dirty));
  EXPECT_EQ(imager_->pen(), c.pen);
  EXPECT_EQ(codes(), c.codes);
  EXPECT_EQ(imager_->drawn_rect(), c.drawn);
  EXPECT_EQ(dirty, c.drawn);
}

const std::string kanji = "\x88\x9F";  // 亜
const std::string maru = "\x81\x42";   // 。

// At the starting size of 28 a single byte moves the pen by 14 and a double byte by 28, but the
// square drawn is 28 wide for both: "ab" ends the pen at 28 and its ink at 14 + 28 = 42. Line
// lengths count full-size characters, so \l(3) wraps at 84. In prohibited_hangs the full stop may
// not start a line, so it stays at 84 and widens the rectangle to 112. In off_canvas_not_drawn, b
// would start at 804, past the width of 800.
INSTANTIATE_TEST_SUITE_P(
    Imager, imager_layout,
    ::testing::Values(
        layout_case{"single_bytes_half_size", "ab", {28, 0}, "ab", {0, 0, 42, 28}},
        layout_case{"double_byte_full_size", kanji + "a", {42, 0}, "#a", {0, 0, 56, 28}},
        layout_case{"space_draws_nothing", " ", {14, 0}, "", {}},
        layout_case{"full_width_space_draws_nothing", "\x81\x40", {28, 0}, "", {}},
        layout_case{"position_and_newline", "\\p(100,200)a\nb", {114, 228}, "ab", {100, 200, 28, 56}},
        layout_case{"font_size", "\\f(40)ab", {40, 0}, "ab", {0, 0, 60, 40}},
        layout_case{"bad_size_drawn_as_text", "\\f(abc)", {70, 0}, "(abc)", {0, 0, 84, 28}},
        layout_case{"unknown_escape_drops_backslash", "\\qx", {28, 0}, "qx", {0, 0, 42, 28}},
        layout_case{"double_backslash", "\\\\x", {28, 0}, "\\x", {0, 0, 42, 28}},
        layout_case{"trailing_backslash", "a\\", {14, 0}, "a", {0, 0, 28, 28}},
        layout_case{"lead_byte_at_end", "\x88", {14, 0}, "\x88", {0, 0, 28, 28}},
        layout_case{"wrap_after_three", "\\l(3)" + kanji + kanji + kanji + kanji, {28, 28}, "####", {0, 0, 84, 56}},
        layout_case{
            "prohibited_hangs", "\\l(3)" + kanji + kanji + kanji + maru + kanji, {28, 28}, "#####", {0, 0, 112, 56}},
        layout_case{"single_bytes_wrap", "\\l(1)abc", {14, 28}, "abc", {0, 0, 42, 56}},
        layout_case{"zero_length_never_wraps", "\\l(0)abcdefgh", {112, 0}, "abcdefgh", {0, 0, 126, 28}},
        layout_case{"off_canvas_not_drawn", "\\p(790,590)ab", {818, 590}, "a", {790, 590, 10, 10}},
        layout_case{"huge_pen_clamped", "\\p(2147483647,0)ab", {2147483647, 0}, "", {}},
        layout_case{"negative_size_draws_nothing", "\\f(-8)ab", {-8, 0}, "", {}}),
    [](const auto& info) { return std::string(info.param.what); });

struct colour_case {
  const char* what;
  std::string text;
  std::uint32_t colour;  // of the last character's ink
};

void PrintTo(const colour_case& c, std::ostream* os) { *os << c.what; }

class imager_colour : public imager_test, public ::testing::WithParamInterface<colour_case> {};

TEST_P(imager_colour, InksTheLastCharacter) {
  const auto& c = GetParam();
  // The A goes 100 rows down, clear of whatever the case's own text draws, as partial_colour does.
  // Its square then shows just the colour left in force.
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)" + c.text + "\\p(0,100)A"));
  // Plain, without anti-aliasing: the square takes the colour, T 0 on the ink
  // and 255 elsewhere.
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 28; ++x)
      ASSERT_EQ(at(x, 100 + y), (fake_glyph_source::inked('A', 28, x, y) ? 0 : clear_pixel) | c.colour)
          << x << "," << y;
}

// The sub colour is taken from the default colour: 200 - 50 leaves 150, or 0x96, and a reset from
// white leaves 255 - 50 = 205, or 0xCD. The result is expected in the current colour at once,
// without a further escape.
INSTANTIATE_TEST_SUITE_P(
    Imager, imager_colour,
    ::testing::Values(colour_case{"white_at_first", "", 0xFFFFFF}, colour_case{"clamped", "\\c(300,-5,128)", 0xFF0080},
                      colour_case{"default_less_sub", "\\s(50,0,0)\\d(200,200,200)", 0x96C8C8},
                      colour_case{"reset_to_default_less_sub", "\\s(50,0,0)\\c(1,2,3)\\c()", 0xCDFFFF},
                      colour_case{"reset_empty_d_changes_nothing", "\\c(1,2,3)\\d()", 0x010203},
                      colour_case{"no_parenthesis", "\\c1", 0xFFFFFF},
                      // A colour that does not read to its end is built from what read, and
                      // its text is drawn.
                      colour_case{"partial_colour", "\\c(10,x)", 0x0A0000}),
    [](const auto& info) { return std::string(info.param.what); });

// The canvas a single character should leave, pixel by pixel, from the
// glyph's ink and the drawing rules.
std::vector<std::uint32_t> expected_canvas(int w, int h, std::int32_t code, point at, int s, bool shadow, bool aa,
                                           std::uint32_t colour) {
  // Mirrors the drawing rules in plain arithmetic, independently of the imager, on a canvas that
  // starts clear.
  std::vector<std::uint32_t> out(w * h, clear_pixel);
  // Anti-aliasing reads the glyph at twice the size, so one pixel answers to a block of 2 by 2
  // cells.
  const int cell = aa ? 2 * s : s;
  // Counts the cells without ink: 0 is full ink, and 4 with anti-aliasing or 1 without is none.
  auto k_at = [&](int i, int j) {
    if (!aa) return fake_glyph_source::inked(code, cell, i, j) ? 0 : 1;
    int k = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) k += fake_glyph_source::inked(code, cell, 2 * i + dx, 2 * j + dy) ? 0 : 1;
    return k;
  };
  // With anti-aliasing k 0 to 4 gives 0, 64, 128, 192 and 255. The k / 4 is 1 only at 4, which
  // keeps 256 from overflowing the byte.
  auto t_of = [&](int k) { return aa ? 64 * k - k / 4 : 255 * k; };
  // Drops what falls off the canvas, as part of the last glyph case does.
  auto put = [&](int x, int y, std::uint32_t v) {
    if (x >= 0 && y >= 0 && x < w && y < h) out[y * w + x] = v;
  };
  auto get = [&](int x, int y) { return out[y * w + x]; };
  // The shadow stands an eighth of the size to the right and down, 4 pixels at size 32.
  const int o = shadow ? s / 8 : 0;
  // With a shadow this pass lays the black copy; without one it draws the character itself and the
  // work is done.
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i)
      put(at.x + o + i, at.y + o + j, std::uint32_t(t_of(k_at(i, j))) << 24 | (shadow ? 0 : colour));
  if (!shadow) return out;
  // Has to follow the shadow pass, because it blends over the T values that pass left.
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i) {
      int x = at.x + i, y = at.y + j;
      // get() does not check its position, so this must come before it.
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      int k = k_at(i, j);
      std::uint32_t old = get(x, y);
      if (!aa) {
        // Ink replaces the pixel; elsewhere the shadow keeps its T and stays black.
        put(x, y, k == 0 ? colour : (old & 0xFF000000u));
        continue;
      }
      // Coverage of the ink in 256ths: 0, 64, 128, 192 or 256.
      int e = 64 * (4 - k);
      int t = old >> 24;
      // Opacity of what lies below, with T 255 taken as 256 so that a clear pixel counts as
      // exactly 0.
      int a = 256 - (t == 255 ? 256 : t);
      // Joint opacity of ink and shadow. With e 128 over T 128, a is 128 and f is 128 * 128 / 256
      // + 128 = 192.
      int f = a * (256 - e) / 256 + e;
      // Share of the text colour in the result: 128 * 256 / 192 gives 170. The shadow is black and
      // adds no colour. Where f is 0 there is nothing to divide by, and the pixel takes the full
      // text colour while staying clear.
      int g = f > 0 ? e * 256 / f : 256;
      std::uint32_t r = g * (colour >> 16 & 0xFF) / 256, gr = g * (colour >> 8 & 0xFF) / 256,
                    b = g * (colour & 0xFF) / 256;
      // Back to T: f 192 gives 64, and f 0 gives 256 - 1 = 255, so the value fits the byte.
      std::uint32_t tt = (256 - f) - (256 - f) / 256;
      put(x, y, tt << 24 | r << 16 | gr << 8 | b);
    }
  return out;
}

struct glyph_case {
  const char* what;
  bool shadow;
  bool aa;
  point at;
};

void PrintTo(const glyph_case& c, std::ostream* os) { *os << c.what; }

class imager_glyph : public imager_test, public ::testing::WithParamInterface<glyph_case> {};

TEST_P(imager_glyph, MatchesTheDrawingRules) {
  const auto& c = GetParam();
  make(c.aa);
  // A small canvas, so that each pixel can be compared and the last case crosses its top and right
  // edges.
  ASSERT_TRUE(imager_->set_canvas_size(64, 48));
  // Glyph mode 3 draws with a shadow and mode 1 without.
  const std::string text = format_position_escape(c.at.x, c.at.y).str() +
                           format_glyph_mode_escape(c.shadow ? 3 : 1).str() + format_font_size_escape(32).str() +
                           format_colour_escape(packed_colour(200, 100, 50)).str() + "A";
  ASSERT_TRUE(imager_->draw_message_text(text));
  auto want = expected_canvas(64, 48, 'A', c.at, 32, c.shadow, c.aa, 0xC86432);
  const auto& canvas = imager_->canvas();
  std::set<std::uint32_t> transparencies;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(*canvas.pixel_at(x, y), want[y * 64 + x]) << x << "," << y;
      transparencies.insert(*canvas.pixel_at(x, y) >> 24);
    }
  // The fake glyph has partly covered blocks: the blend sees every coverage.
  if (c.aa && !c.shadow) {
    // Only without a shadow: blending over one gives T values between these five.
    EXPECT_EQ(transparencies, (std::set<std::uint32_t>{0, 64, 128, 192, 255}));
  }
  // The shadow adds 32 / 8 = 4 both ways. For the case at (40, -10) the canvas cuts the square to
  // x 40, y 0, width 24 and height 26.
  rect square{c.at.x, c.at.y, c.shadow ? 36 : 32, c.shadow ? 36 : 32};
  EXPECT_EQ(imager_->drawn_rect(), square.intersect(canvas.bounds()));
}

INSTANTIATE_TEST_SUITE_P(Imager, imager_glyph,
                         ::testing::Values(glyph_case{"plain", false, false, {10, 5}},
                                           glyph_case{"plain_aa", false, true, {10, 5}},
                                           glyph_case{"shadow", true, false, {10, 5}},
                                           glyph_case{"shadow_aa", true, true, {10, 5}},
                                           glyph_case{"shadow_aa_cut_by_the_edge", true, true, {40, -10}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(imager_test, DrawsOnlyWhatATextAdds) {
  rect dirty;
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)ab", &dirty));
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)abc", &dirty));
  EXPECT_EQ(codes(), "abc");
  // Only c is new. It stands two half steps in, at 28.
  EXPECT_EQ(dirty, (rect{28, 0, 28, 28}));
  // The same text again draws nothing and reports nothing.
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)abc", &dirty));
  // The rectangle still held c's square from the call before, so it must be emptied, not left
  // alone.
  EXPECT_EQ(dirty, rect{});
  EXPECT_EQ(codes(), "abc");
}

TEST_F(imager_test, ADifferentTextClearsAndStartsAgain) {
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)\\p(100,100)abc"));
  rect dirty;
  ASSERT_TRUE(imager_->draw_message_text("x", &dirty));
  // Only x is added to the record; the old characters are cleared away without asking for their
  // glyphs again.
  EXPECT_EQ(codes(), "abcx");
  // The old text's rectangle is reported, and x stands at (0, 0) with its shadow.
  EXPECT_EQ(dirty, (rect{0, 0, 156, 128}));
  EXPECT_EQ(imager_->drawn_rect(), (rect{0, 0, 31, 31}));
  EXPECT_EQ(at(100, 100), clear_pixel);
  for (int y = 100; y < 128; ++y)
    for (int x = 100; x < 142; ++x) ASSERT_EQ(at(x, y), clear_pixel);
}

TEST_F(imager_test, ABlankTextStillResetsTheState) {
  imager_->set_default_size(20);
  // Escapes alone draw nothing, yet the next text starts from a clear state.
  ASSERT_TRUE(imager_->draw_message_text("\\f(40)\\p(300,300)\\l(1)\\c(1,2,3)"));
  EXPECT_EQ(imager_->pen(), (point{300, 300}));
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)a"));
  // Half of the default size 20, from the origin: neither the size 40 nor the position of the
  // first text remains.
  EXPECT_EQ(imager_->pen(), (point{10, 0}));
  EXPECT_EQ(imager_->drawn_rect(), (rect{0, 0, 20, 20}));
  // White again, at size 20.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(at(x, y), (fake_glyph_source::inked('a', 20, x, y) ? 0 : clear_pixel) | 0xFFFFFF) << x << "," << y;
}

TEST_F(imager_test, TheFirstTextTakesTheConfiguredSize) {
  // As the compositor's start-up does: canvas first, then the configured size.
  imager_->set_default_size(24);
  ASSERT_TRUE(imager_->draw_message_text("ab"));
  // Two half steps of 12, so the size set after the canvas already applies.
  EXPECT_EQ(imager_->pen(), (point{24, 0}));
  EXPECT_EQ(glyphs_->h, 24);
}

TEST_F(imager_test, OpensTheFaceForEachNewSize) {
  imager_->set_bold(false);
  ASSERT_TRUE(imager_->draw_message_text("a\\f(30)b\\f(30)c"));
  // Once for the starting size and once for 30; the second \f(30) changes nothing and must not
  // open the face again.
  EXPECT_EQ(glyphs_->opens, 2);
  EXPECT_EQ(glyphs_->face, "face");
  EXPECT_FALSE(glyphs_->bold);
  EXPECT_EQ(glyphs_->h, 30);
  imager_->mark_font_stale();
  // This text extends the last one, so only d is drawn. It still needs the font, and the stale
  // mark makes that one more opening.
  ASSERT_TRUE(imager_->draw_message_text("a\\f(30)b\\f(30)cd"));
  EXPECT_EQ(glyphs_->opens, 3);
  // With anti-aliasing the cell is drawn at twice the size.
  make(true);
  ASSERT_TRUE(imager_->draw_message_text("a"));
  EXPECT_EQ(glyphs_->h, 56);
}

TEST_F(imager_test, CutsALongFaceName) {
  // The name is 32 bytes long and ends in a two-byte character, which must go as a whole and not
  // leave its lead byte behind.
  imager_->set_font_face(std::string(30, 'f') + "\x88\x9F");
  ASSERT_TRUE(imager_->draw_message_text("a"));
  EXPECT_EQ(glyphs_->face, std::string(30, 'f'));
}

struct font_failure_case {
  const char* what;
  // What the fake answers when a font is opened. size_over_512 leaves it at ok, so there the
  // refusal comes from the imager itself.
  platform::font_status answer;
  std::string size_escape;
  std::string line;
};

void PrintTo(const font_failure_case& c, std::ostream* os) { *os << c.what; }

class imager_font_failure : public imager_test, public ::testing::WithParamInterface<font_failure_case> {};

TEST_P(imager_font_failure, EndsTheTextKeepingWhatWasDrawn) {
  const auto& c = GetParam();
  log_capture log;
  ASSERT_TRUE(imager_->draw_message_text("\\h(0)a"));
  // A sample from inside the first character, compared again after the failure.
  const std::uint32_t first = at(7, 7);
  // Set only now, so that the first text gets its font.
  glyphs_->answer = c.answer;
  // The text extends the first, so the a is not drawn again; the new size calls for another font,
  // and b fails on it.
  EXPECT_FALSE(imager_->draw_message_text("\\h(0)a" + c.size_escape + "bc"));
  EXPECT_EQ(log.text(), c.line + "exception : message imager::draw message text - gui error\n");
  EXPECT_EQ(codes(), "a");
  EXPECT_EQ(at(7, 7), first);
  // No size counts as created after a failure.
  EXPECT_EQ(imager_->created_size(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Imager, imager_font_failure,
    ::testing::Values(font_failure_case{"no_context", platform::font_status::no_context, "\\f(30)",
                                        "error : message imager::create font - cannot create device context\n"},
                      font_failure_case{"no_face", platform::font_status::no_face, "\\f(30)",
                                        "error : message imager::create font - cannot create font(face)\n"},
                      font_failure_case{"no_cell", platform::font_status::no_cell, "\\f(30)",
                                        "error : message imager::create font - cannot create bitmap\n"},
                      font_failure_case{"size_over_512", platform::font_status::ok, "\\f(513)",
                                        "error : message imager::create font - cannot create bitmap\n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MessageImager, WithoutAGlyphSourceMakesNoFont) {
  log_capture log;
  // Built without a glyph source, so any font request has to fail with the same line as a missing
  // device context.
  message_imager imager;
  ASSERT_TRUE(imager.set_canvas_size(100, 100));
  EXPECT_FALSE(imager.draw_message_text("a"));
  EXPECT_EQ(log.text(),
            "error : message imager::create font - cannot create device context\n"
            "exception : message imager::draw message text - gui error\n");
  // A space needs no font.
  EXPECT_TRUE(imager.draw_message_text(" "));
}

TEST(MessageImager, ClearEmptiesOnlyTheDrawnRectangle) {
  message_imager imager(std::make_unique<fake_glyph_source>());
  ASSERT_TRUE(imager.set_canvas_size(100, 100));
  EXPECT_EQ(*imager.canvas().pixel_at(99, 99), clear_pixel);
  // Marks the whole canvas, so that pixels outside the character show whether clear() touched
  // them.
  imager.canvas().fill(0x12345678, nullptr);
  ASSERT_TRUE(imager.draw_message_text("\\h(0)a"));
  imager.clear();
  EXPECT_EQ(*imager.canvas().pixel_at(0, 0), clear_pixel);
  // The last pixel of the 28 by 28 square; the one checked next is the first beyond its corner.
  EXPECT_EQ(*imager.canvas().pixel_at(27, 27), clear_pixel);
  EXPECT_EQ(*imager.canvas().pixel_at(28, 28), 0x12345678u);
  EXPECT_EQ(imager.drawn_rect(), rect{});
}

TEST(MessageImager, EscapeWritersSpellTheEscapes) {
  EXPECT_EQ(format_position_escape(100, -200), "\\p(100,-200)");
  EXPECT_EQ(format_line_length_escape(20), "\\l(20)");
  // The writer spells values out of range as given; they are clamped when the text is drawn.
  EXPECT_EQ(format_colour_escape(packed_colour(300, -5, 128)), "\\c(300,-5,128)");
  EXPECT_EQ(format_colour_reset_escape(), "\\c()");
  EXPECT_EQ(format_default_colour_escape(packed_colour(1, 2, 3)), "\\d(1,2,3)");
  EXPECT_EQ(format_sub_colour_escape(packed_colour(-512, 0, 511)), "\\s(-512,0,511)");
  EXPECT_EQ(format_glyph_mode_escape(3), "\\h(3)");
  EXPECT_EQ(format_font_size_escape(28), "\\f(28)");
}

TEST(MessageImager, RealFontInksAtTheAntiAliasLevels) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"))
    GTEST_SKIP() << "IPA Gothic is not installed (scripts/setup)";
  message_imager imager(platform::make_freetype_glyph_source());
  imager.set_font_face("IPAGothic");
  ASSERT_TRUE(imager.set_canvas_size(64, 64));
  ASSERT_TRUE(imager.draw_message_text("\\h(0)\\f(32)\x88\x9F"));
  std::set<std::uint32_t> seen;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) seen.insert(*imager.canvas().pixel_at(x, y) >> 24);
  // Real outlines must give the same five levels as the 2 by 2 blocks above.
  for (auto t : seen) EXPECT_TRUE(t == 0 || t == 64 || t == 128 || t == 192 || t == 255) << t;
  EXPECT_TRUE(seen.count(0) && seen.count(255));
  // More than two levels means partly covered pixels. This test never asks for anti-aliasing, so
  // it also relies on that being on from the start.
  EXPECT_GT(seen.size(), 2u);
}

}  // namespace
}  // namespace vespra
