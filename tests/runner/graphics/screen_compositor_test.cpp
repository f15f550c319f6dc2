/*
 * Composes 64 x 48 frames from textual picture descriptors and checks back-buffer pixels, dirty
 * rectangles, cache sizes, font openings and log lines. The fixture gives each test a fresh
 * compositor around a fake glyph source whose raw pointer stays in reach, so a test can read what
 * the font was opened with or make the opening fail. Message text is drawn first and composed
 * afterwards, because compose lays what the message canvas then holds over the screen.
 */
#include "runner/graphics/screen_compositor.h"

#include "runner/core/file_serializer.h"
#include "runner/graphics/image_descriptor.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace vespra {
namespace {

using test_support::fake_glyph_source;

constexpr int W = 64, H = 48;

class compositor_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // No game data: the icon stays as the realizer draws a missing file.
    file_serializer::instance().clear();
    // The raw pointer is taken before the move leaves `fake` empty. The compositor owns the object
    // from then on, so glyphs_ may be used just as long as compositor_ lives.
    auto fake = std::make_unique<fake_glyph_source>();
    glyphs_ = fake.get();
    compositor_ = std::make_unique<screen_compositor>(std::move(fake));
    // Catches what init logs and is dropped once init has succeeded, so a test that opens its own
    // capture sees lines from its own calls.
    log_ = std::make_unique<test_support::log_capture>();
    ASSERT_TRUE(compositor_->init({W, H}, "face", 16, false, false, 4));
    log_.reset();
  }
  // Dereferences without a check, so x and y must lie inside the back buffer.
  std::uint32_t at(int x, int y) const { return *compositor_->back_buffer().pixel_at(x, y); }
  void compose(const shared_string& d, rect highlight = {}, packed_colour colour = {}, bool prompt = false,
               bool fixed = false, point place = {}, rect* dirty = nullptr, const rect* update = nullptr) {
    compositor_->compose(d, highlight, colour, prompt, fixed, place, dirty, update);
  }

  fake_glyph_source* glyphs_ = nullptr;
  std::unique_ptr<test_support::log_capture> log_;
  std::unique_ptr<screen_compositor> compositor_;
};

// Left half grey 0x404040, right half 0x808080.
const shared_string halves = format_fill_descriptor(W / 2, 0, W / 2, H, packed_colour(128, 128, 128),
                                                    format_colour_descriptor(packed_colour(64, 64, 64)));

TEST_F(compositor_test, InitMakesAnOpaqueBlackIconWithoutTheGlyphImage) {
  const auto& icon = compositor_->wait_icon();
  ASSERT_EQ(icon.width(), 32);
  ASSERT_EQ(icon.height(), 32);
  // The missing file draws transparent black; its mask columns are black: opaque.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(*icon.pixel_at(x, y), 0u);
  EXPECT_EQ(compositor_->back_buffer().width(), W);
  EXPECT_EQ(compositor_->realizer().slot_count(), 4);
  EXPECT_EQ(compositor_->imager().default_size(), 16);
}

TEST_F(compositor_test, LaysHighlightOnTheScreen) {
  // The colour is added channel by channel: 0x40 - 64 = 0 inside the 8 x 8 highlight, while (8, 8)
  // is the first pixel outside it. The empty rectangle further down changes nothing, though its
  // colour is the same.
  compose(halves, {0, 0, 8, 8}, packed_colour(-64, -64, -64));
  EXPECT_EQ(at(0, 0), 0u);
  EXPECT_EQ(at(8, 8), 0x404040u);
  EXPECT_EQ(at(W - 1, 0), 0x808080u);
  compose(halves, {}, packed_colour(-64, -64, -64));
  EXPECT_EQ(at(0, 0), 0x404040u);
}

TEST_F(compositor_test, LaysTheMessageBySelectionWithoutAntiAliasing) {
  ASSERT_TRUE(compositor_->draw_message_text("\\h(0)\\c(255,0,0)A", nullptr));
  compose(halves);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(at(x, y), fake_glyph_source::inked('A', 16, x, y) ? 0xFF0000u : 0x404040u) << x << "," << y;
}

TEST_F(compositor_test, LaysTheMessageThroughItsTransparencyWithAntiAliasing) {
  compositor_->set_font("face", 16, false, true);
  compositor_->clear_message();
  ASSERT_TRUE(compositor_->draw_message_text("\\h(0)\\c(255,0,0)A", nullptr));
  compose(format_colour_descriptor(packed_colour(0, 0, 0)));
  const auto& canvas = compositor_->imager().canvas();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t t = *canvas.pixel_at(x, y) >> 24;
      // Stretches transparency 0..255 to a weight 0..256, so that full transparency leaves exactly
      // nothing: t = 255 gives w = 256 and red 0, t = 0 gives red 255, t = 128 gives 127. The
      // ground is black, so the text's share is the whole pixel.
      const std::uint32_t w = t + (t + 1) / 256;
      ASSERT_EQ(at(x, y), (255 * (256 - w) / 256) << 16) << x << "," << y;
    }
}

TEST_F(compositor_test, PromptFollowsThePenOrStaysFixed) {
  // Two letters from x = 10 leave the pen at 26, 8 pixels each, half the font size.
  ASSERT_TRUE(compositor_->draw_message_text("\\p(10,20)ab", nullptr));
  rect dirty;
  compose(format_colour_descriptor(packed_colour(255, 255, 255)), {}, {}, true, false, {}, &dirty);
  // The opaque black icon at the pen (26, 20).
  EXPECT_EQ(at(26, 20), 0u);
  // The 32-pixel icon ends at column 26 + 31 = 57; its rows would run to 51, so the frame cuts
  // them at 47.
  EXPECT_EQ(at(57, 47), 0u);
  EXPECT_EQ(at(25, 47), 0xFFFFFFu);
  compose(format_colour_descriptor(packed_colour(255, 255, 255)), {}, {}, true, true, {40, 40}, &dirty);
  EXPECT_EQ(at(26, 20), 0xFFFFFFu);
  EXPECT_EQ(at(40, 40), 0u);
  EXPECT_EQ(at(39, 40), 0xFFFFFFu);
  EXPECT_EQ(dirty, (rect{0, 0, W, H}));
}

TEST_F(compositor_test, ShakeMovesEverythingTogether) {
  // s(2,8,...) shifts 8 pixels to the left.
  ASSERT_TRUE(compositor_->draw_message_text("\\h(0)\\p(20,0)\\c(255,0,0)A", nullptr));
  // Everything moves from x to x - 8: the border of the halves from 32 to 24, highlight and text
  // from 20 to 12, the fixed prompt from 40 to 32. Row 40 is probed because it lies below text,
  // highlight and prompt.
  compose(format_shake_descriptor(2, 8, 10, 0, halves), {20, 30, 4, 4}, packed_colour(0, 0, 100), true, true, {40, 0});
  EXPECT_EQ(at(W / 2 - 9, 40), 0x404040u);
  EXPECT_EQ(at(W / 2 - 8, 40), 0x808080u);
  // The last 8 columns show the screen unshifted.
  EXPECT_EQ(at(W - 1, 40), 0x808080u);
  EXPECT_EQ(at(12, 30), 0x4040A4u);
  EXPECT_EQ(at(16, 30), 0x404040u);
  EXPECT_EQ(at(32, 0), 0u);  // the prompt at 40 - 8
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (fake_glyph_source::inked('A', 16, x, y)) {
        // Uninked pixels are left out, as the ground under the glyph changes colour at column 24.
        ASSERT_EQ(at(12 + x, y), 0xFF0000u) << x << "," << y;
      }
}

TEST_F(compositor_test, UpdateRectangleRedrawsOnlyThatPart) {
  compose(format_colour_descriptor(packed_colour(1, 1, 1)));
  const rect update{10, 10, 5, 5};
  rect dirty{0, 0, 2, 2};
  compose(format_colour_descriptor(packed_colour(2, 2, 2)), {}, {}, false, false, {}, &dirty, &update);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(at(x, y), x >= 10 && x < 15 && y >= 10 && y < 15 ? 0x020202u : 0x010101u) << x << "," << y;
  // Only enlarged, then cut to the screen.
  EXPECT_EQ(dirty, (rect{0, 0, 15, 15}));
  // Without an update rectangle the full frame is joined in, giving -100..64 by -100..48 before
  // the cut.
  rect outside{-100, -100, 10, 10};
  compose(format_colour_descriptor(packed_colour(2, 2, 2)), {-5, -5, 10, 10}, {}, false, false, {}, &outside);
  EXPECT_EQ(outside, (rect{0, 0, W, H}));
}

TEST_F(compositor_test, SetImageCountResizesTheCache) {
  ASSERT_TRUE(compositor_->set_image_count(4));
  EXPECT_EQ(compositor_->realizer().slot_count(), 4);
  ASSERT_TRUE(compositor_->set_image_count(6));
  EXPECT_EQ(compositor_->realizer().slot_count(), 6);
  EXPECT_EQ(compositor_->realizer().slot_width(), W);
  ASSERT_TRUE(compositor_->set_image_count(2));
  EXPECT_EQ(compositor_->realizer().slot_count(), 2);
}

TEST_F(compositor_test, SetFontMarksTheFontStaleOnlyForFaceWeightOrSmoothing) {
  ASSERT_TRUE(compositor_->draw_message_text("a", nullptr));
  EXPECT_EQ(glyphs_->opens, 1);
  compositor_->set_font("face", 20, false, false);
  EXPECT_EQ(compositor_->imager().created_size(), 16);
  EXPECT_EQ(compositor_->imager().default_size(), 20);
  // The size changes at the next clear.
  ASSERT_TRUE(compositor_->draw_message_text("ab", nullptr));
  EXPECT_EQ(glyphs_->opens, 1);
  // "ab" goes on from the drawn "a" and keeps the open font, but "x" does not, so the message is
  // cleared and the font made at 20.
  ASSERT_TRUE(compositor_->draw_message_text("x", nullptr));
  EXPECT_EQ(glyphs_->h, 20);
  compositor_->set_font("other", 20, false, false);
  EXPECT_EQ(compositor_->imager().created_size(), 0);
  ASSERT_TRUE(compositor_->draw_message_text("y", nullptr));
  EXPECT_EQ(glyphs_->face, "other");
  compositor_->set_font("other", 20, true, false);
  EXPECT_EQ(compositor_->imager().created_size(), 0);
}

TEST_F(compositor_test, AFailingGlyphSourceKeepsWhatWasDrawn) {
  test_support::log_capture log;
  ASSERT_TRUE(compositor_->draw_message_text("\\h(0)a", nullptr));
  glyphs_->answer = platform::font_status::no_face;
  // The new face makes the font stale, so the next draw has to open one and meets the answer set
  // above.
  compositor_->set_font("gone", 16, false, false);
  EXPECT_FALSE(compositor_->draw_message_text("\\h(0)ab", nullptr));
  EXPECT_EQ(log.text(),
            "error : message imager::create font - cannot create font(gone)\n"
            "exception : message imager::draw message text - gui error\n");
  EXPECT_EQ(compositor_->imager().drawn_rect(), (rect{0, 0, 16, 16}));
}

}  // namespace
}  // namespace vespra
