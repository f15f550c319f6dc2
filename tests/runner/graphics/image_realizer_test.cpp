/*
 * Turns descriptor strings into pixels through image_realizer and compares them with values worked
 * out from a small arithmetic picture. The fixture writes sample files to a scratch folder, points
 * the shared file_serializer at it and gives the realizer ten slots. Tests then go through draw(),
 * or call the realizer directly for clips, slot counts and locks. One table covers descriptor
 * letters pixel by pixel; single tests cover log lines, slot reuse, file lookup and the nesting
 * cap. A pixel holds T in its top byte, 0 for opaque and 255 for clear, then red, green and blue.
 */
#include "runner/graphics/image_realizer.h"

#include "runner/core/file_serializer.h"
#include "runner/graphics/image_descriptor.h"
#include "tests/support/runner/image_png.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;
using test_support::log_capture;

// The width holds two whole periods of the 4-pixel wipes below, while the height ends inside a
// second period, so a row wipe is also checked where it is cut short.
constexpr int W = 8, H = 6;

// Opaque test pictures, different at every pixel and between pictures.
std::uint32_t picture(int seed, int x, int y) {
  // The top byte stays 0, which is opaque. For example picture(1, 2, 3) has red 50 + 40 = 90,
  // green 120 and blue 30 + 5 = 35, giving 0x5A7823. The masks wrap larger sums: seed 3 at x 7
  // gives red 290, kept as 34.
  return static_cast<std::uint32_t>(((seed * 50 + x * 20) & 0xFF) << 16 | ((y * 40) & 0xFF) << 8 |
                                    ((seed * 30 + x + y) & 0xFF));
}

std::string bmp_of(int seed) {
  return test_support::bmp_picture(
      W, H, [seed](int x, int y) { return picture(seed, x, y); }, 32);
}

// Gives each test its own files and realizer, but the serializer is one shared instance, so it has
// to be set up before a test and emptied after it.
class realizer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.path() / "unpack");
    root_.write("unpack/a.bmp", bmp_of(1));
    root_.write("unpack/b.bmp", bmp_of(2));
    root_.write("unpack/c.bmp", bmp_of(3));
    // This file exists but does not decode, which the tests tell apart from a file that is not
    // there: the first draws opaque black, the second clear black.
    root_.write("unpack/bad.bmp", "BM not a bitmap");
    // Smaller than the slots in both directions, so the wipes that use it show what happens beyond
    // the edge of a source.
    root_.write("unpack/small.bmp", test_support::bmp_picture(
                                        4, 3, [](int x, int y) { return picture(3, x, y); }, 32));
    // A picture whose left half is clear (T 255) and right half opaque red.
    image_buffer half;
    // The whole picture starts as clear black, then columns 4 to 7 are overwritten with T 0 and
    // red.
    half.create(W, H, true, 0xFF000000u);
    rect right{W / 2, 0, W / 2, H};
    half.fill(0x00FF0000u, &right);
    root_.write("unpack/half.png", test_support::png_from_image(half));
    // Sources left by an earlier test would still be searched, so they go first; the new base
    // folder is in place before the game sources are added.
    files().clear();
    files().base_dir = root_.path();
    files().add_game_sources();
    // Ten is the count that ReusesTheSlotUsedLongestAgo relies on. Tests that need another count
    // call this again.
    ASSERT_TRUE(realizer_.set_count_and_size(10, W, H));
  }
  // The serializer outlives the fixture, so it must not keep sources that point into this test's
  // scratch folder.
  void TearDown() override { files().clear(); }
  static file_serializer& files() { return file_serializer::instance(); }

  // The target starts without a size and must come back as W by H. realize_image answers true even
  // when a file is missing or unreadable, so a failure shows in the pixels and the log, not in the
  // result. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::vector<std::uint32_t> draw(const shared_string& d) {
    image_buffer target;
    EXPECT_TRUE(realizer_.realize_image(target, d));
    EXPECT_EQ(target.width(), W);
    EXPECT_EQ(target.height(), H);
    return test_support::pixels_of(target);
  }

  test_support::scratch_folder root_;
  image_realizer realizer_;
};

// Rows run one after another, so index i stands for x = i % W and y = i / W; the loops below rely
// on that to name a pixel.
std::vector<std::uint32_t> each_pixel(const std::function<std::uint32_t(int, int)>& f) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out.push_back(f(x, y));
  return out;
}

const shared_string a = format_load_descriptor("a.bmp");
const shared_string b = format_load_descriptor("b.bmp");
const shared_string small = format_load_descriptor("small.bmp");
const shared_string black = format_colour_descriptor(packed_colour(0, 0, 0));
const shared_string blue = format_colour_descriptor(packed_colour(0, 0, 255));

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores. The want function returns the full pixel, T included.
struct letter_case {
  const char* what;
  shared_string descriptor;
  std::function<std::uint32_t(int, int)> want;
};

// GoogleTest finds this by argument lookup and prints the case name on failure instead of the
// bytes of the struct.
void PrintTo(const letter_case& c, std::ostream* os) { *os << c.what; }

class realizer_letter : public realizer_test, public ::testing::WithParamInterface<letter_case> {};

TEST_P(realizer_letter, DrawsItsPixels) {
  const auto& c = GetParam();
  auto got = draw(c.descriptor);
  auto want = each_pixel(c.want);
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(got[i], want[i]) << c.descriptor.str() << " at " << i % W << "," << i / W;
}

// The seeds must match those SetUp uses for a.bmp and b.bmp.
auto A = [](int x, int y) { return picture(1, x, y); };
auto B = [](int x, int y) { return picture(2, x, y); };
// The far edges are excluded: a rectangle at 1, 2 of size 3 by 2 holds x 1 to 3 and y 2 to 3.
bool in(int x, int y, int rx, int ry, int rw, int rh) { return x >= rx && y >= ry && x < rx + rw && y < ry + rh; }

// The wipes have a period of 4 and take its first two rows or columns from the second picture; a
// period of -4 takes the last two, so column_wipe_backwards shows b in columns 2, 3, 6 and 7. In
// slide_up the offset of -2 moves a up, so row 0 shows a's row 2 and b enters at row 4. Where a
// source does not decode, a wipe shows black in its place, while a blit leaves the picture below
// as it was.
INSTANTIATE_TEST_SUITE_P(
    Realizer, realizer_letter,
    ::testing::Values(
        letter_case{"empty", "", [](int, int) { return 0u; }},
        letter_case{"colour_clamped", format_colour_descriptor(packed_colour(300, -5, 128)),
                    [](int, int) { return 0xFF0080u; }},
        letter_case{"load", a, A},
        letter_case{"fill", format_fill_descriptor(1, 2, 3, 2, packed_colour(1, 2, 3), a),
                    [](int x, int y) { return in(x, y, 1, 2, 3, 2) ? 0x010203u : A(x, y); }},
        letter_case{"blend_opaque", format_blend_fill_descriptor(0, 0, 0, 2, 2, packed_colour(9, 8, 7), a),
                    [](int x, int y) { return in(x, y, 0, 0, 2, 2) ? 0x090807u : A(x, y); }},
        letter_case{"offset_clamped", format_offset_descriptor(0, 0, 8, 3, packed_colour(-100, 0, 300), a),
                    [](int x, int y) {
                      // The offset covers three rows only, so the rest of the picture must stay as
                      // loaded.
                      if (y >= 3) return A(x, y);
                      std::uint32_t p = A(x, y);
                      // Red is held at 0: at x 0 it is 50 and becomes 0, at x 7 it is 190 and
                      // becomes 90. Blue plus 300 passes 255 for any start, hence the fixed 0xFF
                      // below.
                      int r = std::max(0, int(p >> 16 & 0xFF) - 100);
                      return std::uint32_t(r) << 16 | (p & 0xFF00) | 0xFF;
                    }},
        letter_case{"grey_and_offset", format_grey_descriptor(0, 0, 8, 6, packed_colour(10, 0, -10), a),
                    [](int x, int y) {
                      std::uint32_t p = A(x, y);
                      // Grey is the truncated mean, and the offset is added after it. At (2, 3)
                      // the sum 90 + 120 + 35 = 245 gives 81, so the pixel becomes 91, 81, 71.
                      int g = (int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF)) / 3;
                      return std::uint32_t(std::min(255, g + 10)) << 16 | std::uint32_t(g) << 8 |
                             std::uint32_t(std::max(0, g - 10));
                    }},
        letter_case{"blit", format_blit_descriptor(2, 1, black, b),
                    [](int x, int y) { return x >= 2 && y >= 1 ? B(x - 2, y - 1) : 0u; }},
        letter_case{"blit_covering", format_blit_descriptor(0, 0, a, b), B},
        letter_case{"blit_missing_source_at_origin", format_blit_descriptor(0, 0, a, format_load_descriptor("bad.bmp")),
                    A},
        letter_case{"stretch_double", format_stretch_descriptor(0, 0, 16, 12, black, a),
                    [](int x, int y) { return A(x / 2, y / 2); }},
        letter_case{
            "alpha_through_own_transparency",
            format_alpha_descriptor(0, 0, blue, format_load_descriptor("half.png"), format_load_descriptor("half.png")),
            [](int x, int) { return x < W / 2 ? 0x0000FFu : 0xFF0000u; }},
        letter_case{"alpha_mask_without_source",
                    format_alpha_descriptor(0, 0, blue, "", format_load_descriptor("half.png")),
                    [](int x, int) { return x < W / 2 ? 0x0000FFu : 0u; }},
        letter_case{"cross_fade_start", format_cross_fade_descriptor(0, 0, 16, 0, 0, 0, 0, W, H, a, b), A},
        letter_case{"cross_fade_end", format_cross_fade_descriptor(16, 0, 16, 0, 0, 0, 0, W, H, a, b), B},
        letter_case{"cross_fade_speed_0", format_cross_fade_descriptor(5, 0, 0, 0, 0, 0, 0, W, H, a, b), A},
        letter_case{"slide_up", format_slide_descriptor(1, -2, 6, a, b),
                    [](int x, int y) { return y < 4 ? A(x, y + 2) : B(x, y - 4); }},
        letter_case{"slide_beyond_height_leaves_black", format_slide_descriptor(1, 1, 20, a, b),
                    [](int x, int y) { return y < 1 ? 0u : A(x, y - 1); }},
        letter_case{"row_wipe", format_row_wipe_descriptor(1, 4, 0, a, b),
                    [](int x, int y) { return y % 4 < 2 ? B(x, y) : A(x, y); }},
        letter_case{"column_wipe", format_column_wipe_descriptor(1, 4, 0, a, b),
                    [](int x, int y) { return x % 4 < 2 ? B(x, y) : A(x, y); }},
        letter_case{"column_wipe_backwards", format_column_wipe_descriptor(1, -4, 0, a, b),
                    [](int x, int y) { return x % 4 >= 2 ? B(x, y) : A(x, y); }},
        letter_case{"column_wipe_from_a_colour", format_column_wipe_descriptor(1, 4, 0, blue, b),
                    [](int x, int y) { return x % 4 < 2 ? B(x, y) : 0x0000FFu; }},
        letter_case{"column_wipe_missing_from_is_black",
                    format_column_wipe_descriptor(1, 4, 0, format_load_descriptor("bad.bmp"), b),
                    [](int x, int y) { return x % 4 < 2 ? B(x, y) : 0u; }},
        letter_case{"column_wipe_missing_to_is_black",
                    format_column_wipe_descriptor(1, 4, 0, a, format_load_descriptor("bad.bmp")),
                    [](int x, int y) { return x % 4 < 2 ? 0u : A(x, y); }},
        letter_case{"column_wipe_smaller_to", format_column_wipe_descriptor(1, 4, 0, a, small),
                    [](int x, int y) { return x % 4 < 2 && x < 4 && y < 3 ? picture(3, x, y) : A(x, y); }},
        letter_case{"row_wipe_smaller_to", format_row_wipe_descriptor(1, -4, 0, a, small),
                    [](int x, int y) { return y % 4 >= 2 && x < 4 && y < 3 ? picture(3, x, y) : A(x, y); }},
        letter_case{"row_wipe_missing_to_is_black",
                    format_row_wipe_descriptor(1, 4, 0, a, format_load_descriptor("bad.bmp")),
                    [](int x, int y) { return y % 4 < 2 ? 0u : A(x, y); }},
        letter_case{"shake_left", format_shake_descriptor(2, 2, 10, 0, a),
                    [](int x, int y) { return x < W - 2 ? A(x + 2, y) : A(x, y); }},
        letter_case{"shake_down", format_shake_descriptor(1, 2, 10, 0, a),
                    [](int x, int y) { return y < 2 ? A(x, y) : A(x, y - 2); }},
        letter_case{"uncached", "o(" + a.str() + ")", A},
        letter_case{"unknown_letter_is_black", "z(1)", [](int, int) { return 0u; }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(realizer_test, CrossFadeMixesHalfWay) {
  // Step 8 of 16 is the middle of the fade; the table covers steps 0 and 16, which must give a and
  // b exactly.
  auto got = draw(format_cross_fade_descriptor(8, 0, 16, 0, 0, 0, 0, W, H, a, b));
  for (int i = 0; i < W * H; ++i) {
    const std::uint32_t pa = A(i % W, i / W), pb = B(i % W, i / W);
    for (int shift : {16, 8, 0}) {
      // Weight 127 of from: the result lies within one step of the straight mix.
      const int ca = pa >> shift & 0xFF, cb = pb >> shift & 0xFF, c = got[i] >> shift & 0xFF;
      // At (0, 0) red is 50 in a and 100 in b: (50 * 127 + 100 * 129) / 256 is 75, so 74 to 76
      // pass. The tolerance leaves room for rounding in the blend.
      EXPECT_NEAR(c, (ca * 127 + cb * 129) / 256, 1) << i;
    }
  }
}

TEST_F(realizer_test, MissingFileGivesTransparentBlackOnce) {
  log_capture log;
  auto got = draw(format_load_descriptor("none.bmp"));
  EXPECT_EQ(got, std::vector<std::uint32_t>(W * H, 0xFF000000u));
  // The serializer names its own failure first.
  const std::string lines =
      "exception : file serializer::load file data - i/o error\n"
      "error : image realizer::load image - cannot found file(none.bmp)\n";
  EXPECT_EQ(log.text(), lines);
  // Asking again must add nothing to the log, unlike a file that exists but does not decode, which
  // is reported on each try.
  draw(format_load_descriptor("none.bmp"));
  EXPECT_EQ(log.text(), lines);
}

TEST_F(realizer_test, BadExtensionLoadsThePng) {
  log_capture log;
  auto got = draw(format_load_descriptor("half.ong"));
  // The last pixel of the first row lies in the opaque red half, so it can only come from
  // half.png.
  EXPECT_EQ(got[W - 1], 0x00FF0000u);
  EXPECT_EQ(log.text(), "warning : image realizer::draw load image - bad ext(half.ong)\n");
}

TEST_F(realizer_test, UndecodableFileIsBlackEveryTime) {
  // On a file system that tells case apart this sits beside half.png. It holds the first 20 bytes
  // of a bitmap, too few for a picture.
  root_.write("unpack/half.PNG", bmp_of(5).substr(0, 20));
  // The writer would lower the extension's case: this one is written by hand.
  for (shared_string d : {format_load_descriptor("bad.bmp"), shared_string("l(\"half.PNG\")")}) {
    log_capture log;
    // A failed decode must leave no slot behind, so the second turn reads the file again and logs
    // again, which makes two lines for each descriptor.
    for (int turn = 0; turn < 2; ++turn) {
      EXPECT_EQ(draw(d), std::vector<std::uint32_t>(W * H, 0u));
      EXPECT_EQ(realizer_.find_slot(d), -1);
    }
    // The loader logs one exception line per try.
    EXPECT_EQ(std::count(log.text().begin(), log.text().end(), '\n'), 2) << log.text();
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(log.text().rfind("exception : ", 0), 0u) << log.text();
  }
}

TEST_F(realizer_test, ReadsNothingOutsideTheGameFolders) {
  // A readable picture just above the unpack folder: if the ".." were followed, seed 4 would show
  // up in place of clear black.
  root_.write("x.bmp", bmp_of(4));
  fs::create_directories(root_.path() / "unpack" / "etc");
  root_.write("unpack/etc/x.bmp", bmp_of(6));
  log_capture log;
  EXPECT_EQ(draw(format_load_descriptor("../x.bmp")), std::vector<std::uint32_t>(W * H, 0xFF000000u));
  EXPECT_NE(log.text().find("cannot found file(../x.bmp)"), std::string::npos) << log.text();
  // A leading "/" stays inside the game folder.
  EXPECT_EQ(draw(format_load_descriptor("/etc/x.bmp")), each_pixel([](int x, int y) { return picture(6, x, y); }));
}

TEST_F(realizer_test, ReusesTheSlotUsedLongestAgo) {
  std::vector<shared_string> colours;
  for (int i = 0; i < 11; ++i) colours.push_back(format_fill_descriptor(0, 0, 1, 1, packed_colour(i, 0, 0), black));
  for (int i = 0; i < 10; ++i) draw(colours[i]);
  // Asking for the first again makes it the most recent.
  draw(colours[0]);
  // The ten slots are full and 1 is now the oldest, since 0 was asked for again. The new picture
  // must therefore push out 1 and keep 0.
  draw(colours[10]);
  EXPECT_GE(realizer_.find_slot(colours[0]), 0);
  EXPECT_EQ(realizer_.find_slot(colours[1]), -1);
  EXPECT_GE(realizer_.find_slot(colours[10]), 0);
  EXPECT_EQ(realizer_.slot_count(), 10);
}

TEST_F(realizer_test, AddsSlotsWhileAllAreLockedAndGivesThemBack) {
  ASSERT_TRUE(realizer_.set_count_and_size(2, W, H));
  EXPECT_EQ(realizer_.slot_count(), 2);
  log_capture log;
  const shared_string c = format_load_descriptor("c.bmp");
  // Nested blits need more pictures at once than the two slots can hold, so the realizer has to
  // grow while it works. The inner one lays b over a from x 1 and the outer one lays c from x 2,
  // so the first three pixels show one source each.
  auto got = draw(format_blit_descriptor(2, 0, format_blit_descriptor(1, 0, a, b), c));
  EXPECT_EQ(got[0], A(0, 0));
  EXPECT_EQ(got[1], B(0, 0));
  EXPECT_EQ(got[2], picture(3, 0, 0));
  EXPECT_EQ(log.text(),
            "warning : image realizer::get unlocked image - image count extended\n"
            "warning : image realizer::get unlocked image - image count extended\n");
  // The extra slots are gone once the picture is finished.
  EXPECT_EQ(realizer_.slot_count(), 2);
}

TEST_F(realizer_test, OverflowAtAHundredSlots) {
  ASSERT_TRUE(realizer_.set_count_and_size(100, W, H));
  // With all hundred slots locked, none can be reused and the count may not grow further.
  for (int k = 0; k < 100; ++k) realizer_.lock(k);
  log_capture log;
  EXPECT_EQ(realizer_.find_or_realize(a), -1);
  EXPECT_EQ(log.text(), "error : image realizer::get unlocked image - image count overflow\n");
  image_buffer target;
  // The call still succeeds, but the picture is opaque black, not the clear black of a missing
  // file.
  EXPECT_TRUE(realizer_.realize_image(target, a));
  EXPECT_EQ(test_support::pixels_of(target), std::vector<std::uint32_t>(W * H, 0u));
}

TEST_F(realizer_test, KeepsTheCountWithinOneToAHundred) {
  ASSERT_TRUE(realizer_.set_count_and_size(0, W, H));
  EXPECT_EQ(realizer_.slot_count(), 1);
  EXPECT_EQ(realizer_.image_count(), 1);
  ASSERT_TRUE(realizer_.set_count_and_size(100000, W, H));
  EXPECT_EQ(realizer_.slot_count(), 100);
  // A locked last slot stops the trimming until it is free.
  realizer_.lock(99);
  // The new count is accepted although slot 99 is locked; the surplus slots simply stay.
  ASSERT_TRUE(realizer_.set_count_and_size(3, W, H));
  EXPECT_EQ(realizer_.slot_count(), 100);
  realizer_.unlock(99);
  realizer_.trim();
  EXPECT_EQ(realizer_.slot_count(), 3);
  // Three slots have the indices 0 to 2, so 3 is the first one refused.
  EXPECT_FALSE(realizer_.lock(3));
  EXPECT_FALSE(realizer_.lock(-1));
}

TEST_F(realizer_test, LockingGathersSlotsAtTheFront) {
  ASSERT_TRUE(realizer_.set_count_and_size(4, W, H));
  EXPECT_EQ(realizer_.recency(), (std::list<std::int32_t>{0, 1, 2, 3}));
  realizer_.lock(2);
  realizer_.lock(3);
  // Slot 3 lines up behind 2, which is still locked, and the unlocked slots keep their order after
  // them.
  EXPECT_EQ(realizer_.recency(), (std::list<std::int32_t>{2, 3, 0, 1}));
  realizer_.unlock(2);
  realizer_.unlock(3);
  realizer_.lock(1);
  // With no lock held any more, slot 1 goes to the very front.
  EXPECT_EQ(realizer_.recency(), (std::list<std::int32_t>{1, 2, 3, 0}));
  realizer_.unlock(1);
}

TEST_F(realizer_test, ClipWritesOnlyInside) {
  const struct {
    shared_string descriptor;
    std::function<std::uint32_t(int, int)> inside;
  } cases[] = {
      {a, A},
      {format_column_wipe_descriptor(1, 4, 0, a, b), [](int x, int y) { return x % 4 < 2 ? B(x, y) : A(x, y); }},
      {format_row_wipe_descriptor(1, 4, 0, a, b), [](int x, int y) { return y % 4 < 2 ? B(x, y) : A(x, y); }},
  };
  for (const auto& c : cases) {
    image_buffer target;
    // Fills the target with a marker that none of the cases draw, so a pixel written outside the
    // clip shows.
    target.create(W, H, true, 0x123456);
    // The clip covers 2 to 4 both ways. The wipe pattern counts from the picture's origin, not
    // from the clip: column 4 starts a new period and shows b, while 2 and 3 show a.
    const rect clip{2, 2, 3, 3};
    ASSERT_TRUE(realizer_.realize_image(target, c.descriptor, &clip));
    auto got = test_support::pixels_of(target);
    for (int i = 0; i < W * H; ++i)
      ASSERT_EQ(got[i], in(i % W, i / W, 2, 2, 3, 3) ? c.inside(i % W, i / W) : 0x123456u)
          << c.descriptor.str() << " at " << i;
  }
}

TEST_F(realizer_test, AnEmptyFileDecodesNothingOfTheFileBefore) {
  root_.write("unpack/empty.bmp", "");
  // Loads a good picture first, so that bytes left from it would be there to decode by mistake.
  EXPECT_EQ(draw(a), each_pixel(A));
  log_capture log;
  EXPECT_EQ(draw(format_load_descriptor("empty.bmp")), std::vector<std::uint32_t>(W * H, 0u));
  EXPECT_EQ(log.text(), "exception : bmp image loader::load - i/o error\n");
}

TEST_F(realizer_test, StopsAtTheNestingCap) {
  // Each "o(...)" adds one level and passes its picture through unchanged. The load inside counts
  // as a level too, so n wraps make n + 1 levels, and max_descriptor_nesting - 1 wraps is the
  // deepest that still draws.
  auto nested = [](int n) {
    std::string d = a.str();
    for (int i = 0; i < n; ++i) d = "o(" + d + ")";
    return shared_string(d);
  };
  {
    // The inner scope ends this capture before the next one starts.
    log_capture log;
    EXPECT_EQ(draw(nested(max_descriptor_nesting - 1)), each_pixel(A));
    EXPECT_EQ(log.text(), "");
  }
  log_capture log;
  // One level too many turns the whole picture black and does not fall back to the innermost one
  // that fits.
  EXPECT_EQ(draw(nested(max_descriptor_nesting)), std::vector<std::uint32_t>(W * H, 0u));
  EXPECT_EQ(log.text(), "error : image realizer::realize - descriptor nested too deep\n");
}

}  // namespace
}  // namespace vespra
