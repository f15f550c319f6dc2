/*
 * Checks two things: how a face name is cut to 31 bytes, and how the FreeType glyph source turns
 * character codes into square cells of ink. The fixture opens a source of 32-pixel cells for each
 * face name in the suite's list. Its tests copy cells out through ink_of and then measure the
 * ink's extent or sum, or compare cells byte for byte with those of a second source. The fixture's
 * tests are skipped where the IPA Gothic file is absent; the name-cutting and empty-cell tests do
 * not depend on that check.
 */
#include "platform/font.h"

#include "platform/freetype/freetype_glyph_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::cut_face_name;
using platform::font_status;

// A Shift_JIS code with the lead byte in the high half; the strings below spell the same character
// as the bytes 0x88 0x9F.
constexpr std::int32_t a_kanji = 0x889F;                                                // 亜
constexpr const char* ms_gothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
constexpr const char* ipa_gothic_file = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// h must be the size the source was opened with, since h * h bytes are read from the cell. Copying
// lets a test hold several cells at once without relying on how long the source keeps its buffer.
std::vector<std::uint8_t> ink_of(platform::glyph_source& source, std::int32_t code, std::int32_t h) {
  const std::uint8_t* cell = source.ink(code);
  return std::vector<std::uint8_t>(cell, cell + h * h);
}

// Sums the byte values, so the result is a number of pixels only where an inked byte is 1.
int count(const std::vector<std::uint8_t>& cell) {
  int n = 0;
  for (auto b : cell) n += b;
  return n;
}

// The limit counts bytes, and a double-byte character is kept whole or dropped. After 29 single
// bytes the pair ends at byte 31 and stays, while the "b" behind it goes. Fifteen pairs take 30
// bytes, and the last byte stays unused rather than hold half a character.
TEST(CutFaceName, KeepsWholeCharactersWithin31Bytes) {
  struct {
    std::string face, kept;
  } cases[] = {
      {"", ""},
      {"MS Gothic", "MS Gothic"},
      {std::string(31, 'a'), std::string(31, 'a')},
      {std::string(40, 'a'), std::string(31, 'a')},
      // 30 single bytes and a double-byte character: the character would end at byte 32.
      {std::string(30, 'a') + "\x88\x9F", std::string(30, 'a')},
      {std::string(29, 'a') + "\x88\x9F"
                              "b",
       std::string(29, 'a') + "\x88\x9F"},
      // Sixteen double-byte characters: fifteen fit.
      {[] {
         std::string s;
         for (int i = 0; i < 16; ++i) s += "\x88\x9F";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\x88\x9F";
         return s;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_face_name(c.face), c.kept) << c.face;
}

class FreetypeGlyphs : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so no body dereferences
    // an unopened source_.
    if (!std::filesystem::exists(ipa_gothic_file)) GTEST_SKIP() << "IPA Gothic is not installed (scripts/setup)";
    source_ = platform::make_freetype_glyph_source();
    ASSERT_EQ(source_->open(GetParam(), h, false), font_status::ok);
  }
  static constexpr std::int32_t h = 32;
  std::unique_ptr<platform::glyph_source> source_;
};

TEST_P(FreetypeGlyphs, InksTheKanjiInsideTheSquare) {
  auto cell = ink_of(*source_, a_kanji, h);
  // The bounds start inside out, so the first inked pixel sets all four. A blank cell leaves
  // bottom - top at -33 and fails the checks below.
  int top = h, bottom = -1, left = h, right = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < h; ++x)
      if (cell[y * h + x]) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  // A full-width character fills most of its em, with its own margins.
  EXPECT_GT(count(cell), h);
  EXPECT_GT(bottom - top, h / 2);
  EXPECT_GT(right - left, h / 2);
  EXPECT_GT(top, 0);
  EXPECT_LT(bottom, h - 1);
}

TEST_P(FreetypeGlyphs, LeavesSpacesControlsAndUnmappedCodesBlank) {
  // Holds the single-byte space, the full-width space 0x8140, control codes, and codes with no
  // character behind them.
  for (std::int32_t code : {0x20, 0x8140, 0x00, 0x01, 0x0A, 0x1F, 0x7F, 0x8540, 0xFFFF})
    EXPECT_EQ(count(ink_of(*source_, code, h)), 0) << std::hex << code;
  // Without this, a source that leaves everything blank would pass.
  EXPECT_GT(count(ink_of(*source_, 'A', h)), 0);
}

TEST_P(FreetypeGlyphs, PutsTheBaselineAtTheAscender) {
  // "g" hangs below the baseline, "x" does not; both lie in the square.
  auto lowest = [&](std::int32_t code) {
    auto cell = ink_of(*source_, code, h);
    // Rows are walked downwards, so the last assignment is the lowest inked row; a blank cell
    // gives -1.
    int last = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < h; ++x)
        if (cell[y * h + x]) last = y;
    return last;
  };
  EXPECT_GT(lowest('g'), lowest('x'));
  // 32 * 15 / 16 is 30, so "x" must end at row 29 or higher.
  EXPECT_LT(lowest('x'), h * 15 / 16);
  // A single-byte character keeps to the left half of the cell.
  auto cell = ink_of(*source_, 'M', h);
  // The check starts at column 17, which leaves one column of tolerance past the half.
  for (int y = 0; y < h; ++y)
    for (int x = h / 2 + 1; x < h; ++x) EXPECT_EQ(cell[y * h + x], 0) << x << "," << y;
}

TEST_P(FreetypeGlyphs, BoldHoldsTheRegularInk) {
  auto bold_source = platform::make_freetype_glyph_source();
  ASSERT_EQ(bold_source->open(GetParam(), h, true), font_status::ok);
  for (std::int32_t code : {a_kanji, std::int32_t{'A'}, std::int32_t{0x82A0}}) {
    auto regular = ink_of(*source_, code, h);
    auto bold = ink_of(*bold_source, code, h);
    EXPECT_GT(count(bold), count(regular));
    // Bold may add pixels but never lose one: each pixel set in regular must be set in bold. The
    // index printed on failure is y * 32 + x.
    for (int i = 0; i < h * h; ++i) ASSERT_TRUE(!regular[i] || bold[i]) << std::hex << code << " at " << std::dec << i;
  }
}

TEST_P(FreetypeGlyphs, IsDeterministic) {
  auto again = platform::make_freetype_glyph_source();
  ASSERT_EQ(again->open(GetParam(), h, false), font_status::ok);
  for (std::int32_t code : {a_kanji, std::int32_t{'g'}, std::int32_t{0x8142}})
    EXPECT_EQ(ink_of(*source_, code, h), ink_of(*again, code, h));
  // Reopening at another size and back gives the same cells.
  ASSERT_EQ(again->open(GetParam(), h * 2, false), font_status::ok);
  ASSERT_EQ(again->open(GetParam(), h, false), font_status::ok);
  EXPECT_EQ(ink_of(*source_, a_kanji, h), ink_of(*again, a_kanji, h));
  // Through more other faces than stay open, and back.
  for (const char* other : {"IPAMincho", "IPAPGothic", "IPAPMincho", "IPAGothic", "IPAMincho", GetParam()})
    ASSERT_EQ(again->open(other, h, false), font_status::ok) << other;
  EXPECT_EQ(ink_of(*source_, a_kanji, h), ink_of(*again, a_kanji, h));
}

// The suffixes are chosen by index because a test name cannot hold the bytes of a Shift_JIS face.
// A fourth face needs its own branch here, or it would repeat "NoName".
INSTANTIATE_TEST_SUITE_P(Faces, FreetypeGlyphs, ::testing::Values("IPAGothic", ms_gothic, ""), [](const auto& info) {
  return std::string(info.index == 0 ? "Pinned" : info.index == 1 ? "WindowsName" : "NoName");
});

TEST(FreetypeGlyphSource, RefusesAnEmptyCell) {
  auto source = platform::make_freetype_glyph_source();
  EXPECT_EQ(source->open("IPAGothic", 0, false), font_status::no_face);
}

}  // namespace
