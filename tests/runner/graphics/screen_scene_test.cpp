// Frames composed from game data: the wait icon from the system glyph image,
// a screen smaller than the window, and an 800 x 600 scene with the default
// message-window patterns compared with its golden pictures.
#include "runner/core/file_serializer.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/screen_compositor.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/image_png.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

using test_support::bmp_picture;
using test_support::png_picture;

// Each channel is masked to 8 bits and the top byte stays 0, so callers can combine a transparency
// into it.
std::uint32_t rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// Works in three steps: SetUp points the shared file_serializer at an empty scratch folder, the
// test writes its pictures there, and start registers the game sources and builds the compositor.
// Pictures come before start because init already reads the wait icon from them.
class scene_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.path() / "unpack" / "bg");
    file_serializer::instance().clear();
    file_serializer::instance().base_dir = root_.path();
  }
  // The serializer is a singleton that outlives the scratch folder, so it has to let go of it
  // here.
  void TearDown() override { file_serializer::instance().clear(); }
  void start(point size, bool anti_alias = true) {
    file_serializer::instance().add_game_sources();
    compositor_ = std::make_unique<screen_compositor>(std::make_unique<test_support::fake_glyph_source>());
    // ASSERT_TRUE leaves just this helper when it fails, and the calling test runs on with a
    // compositor that is not set up.
    ASSERT_TRUE(compositor_->init(size, "face", 28, true, anti_alias, 10));
  }

  test_support::scratch_folder root_;
  std::unique_ptr<screen_compositor> compositor_;
};

TEST_F(scene_test, TakesTheWaitIconFromTheSystemGlyphImage) {
  // Columns 64-95 hold the icon's colour, 96-127 its transparency as grey.
  root_.write("unpack/sysetc.bmp", bmp_picture(128, 32, [](int x, int y) {
                if (x < 64) return rgb(1, 2, 3);
                if (x < 96) return rgb((x - 64) * 8, y * 8, 100);
                // The three channels differ by one so that the expected transparency, g + 1, is
                // told apart from the first and last channel. For j = 2, i = 3: g = 20, the
                // transparency is 21 and the colour rgb(16, 24, 100).
                const int g = ((x - 96) + y) * 4;
                return rgb(g, g + 1, g + 2);
              }));
  start({64, 48});
  const auto& icon = compositor_->wait_icon();
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j)
      ASSERT_EQ(*icon.pixel_at(j, i), static_cast<std::uint32_t>((j + i) * 4 + 1) << 24 | rgb(j * 8, i * 8, 100))
          << j << "," << i;
}

TEST_F(scene_test, ASmallerScreenImageMakesASmallerFrame) {
  root_.write("unpack/small.bmp", bmp_picture(40, 30, [](int x, int y) { return rgb(x, y, 7); }));
  start({64, 48});
  // The loaded picture is the whole screen image here, so the frame takes its 40 x 30. The colour
  // descriptor that follows has no size of its own and brings back the 64 x 48 given to init.
  compositor_->compose(format_load_descriptor("small.bmp"), {}, {}, false, false, {}, nullptr, nullptr);
  EXPECT_EQ(compositor_->back_buffer().width(), 40);
  EXPECT_EQ(compositor_->back_buffer().height(), 30);
  EXPECT_EQ(*compositor_->back_buffer().pixel_at(39, 29), rgb(39, 29, 7));
  compositor_->compose(format_colour_descriptor(packed_colour(1, 2, 3)), {}, {}, false, false, {}, nullptr, nullptr);
  EXPECT_EQ(compositor_->back_buffer().width(), 64);
  EXPECT_EQ(compositor_->back_buffer().height(), 48);
}

// The message-window patterns a game starts with.
const char* const message_windows[] = {
    "a(15,380,*,l(\"bg/w33.png\"))",
    "f(39,387,211,40,RGB(-48,-48,-48),*)",
    "f(39,431,722,136,RGB(-48,-48,-48),*)",
};

// Puts the inner descriptor in place of the first '*'. The pattern must hold one: with npos, star
// + 1 would be 0 and the whole pattern would appear on both sides.
shared_string wrap(std::string_view pattern, const shared_string& inner) {
  const std::size_t star = pattern.find('*');
  return std::string(pattern.substr(0, star)) + inner.str() + std::string(pattern.substr(star + 1));
}

// `name` is both the test's suffix and the golden picture's file name, so it must be unique among
// the cases.
struct scene_case {
  const char* name;
  std::function<shared_string(const shared_string& screen)> screen;
};

// WithParamInterface is joined to scene_test rather than TestWithParam, which would add a second
// ::testing::Test base.
class scene_golden : public scene_test, public ::testing::WithParamInterface<scene_case> {};

TEST_P(scene_golden, EqualsItsGoldenPicture) {
  root_.write("unpack/bg.bmp", bmp_picture(800, 600, [](int x, int y) { return rgb(x / 4, y / 3, 128); }));
  root_.write("unpack/bg2.bmp", bmp_picture(800, 600, [](int x, int y) {
                return (x / 40 + y / 40) % 2 ? rgb(30, 90, 30) : rgb(200, 220, 180);
              }));
  root_.write("unpack/chara.png", png_picture(300, 400, [](int x, int y) {
                const int dx = x - 150, dy = y - 200;
                // 16 / 9 is (200 / 150) squared, which stretches the horizontal radius to 200: dx
                // = -150, dy = 0 gives 22500 * 16 / 9 = 40000 = 200 * 200.
                const int d = dx * dx * 16 / 9 + dy * dy;  // an ellipse of radii 150 x 200
                // Three levels of transparency, so opaque, mixed and clear pixels all occur in the
                // frame.
                const std::uint32_t t = d < 180 * 180 ? 0 : d < 200 * 200 ? 128 : 255;
                return t << 24 | rgb(200, 120 + y / 4, 80);
              }));
  root_.write("unpack/bg/w33.png", png_picture(770, 200, [](int x, int y) {
                const bool border = x < 4 || y < 4 || x >= 766 || y >= 196;
                return (border ? 0u : 96u) << 24 | rgb(20, 20, border ? 200 : 60);
              }));
  root_.write("unpack/sysetc.bmp", bmp_picture(128, 32, [](int x, int y) {
                if (x < 96) return rgb(255, 200 - y * 4, 0);
                const int dx = x - 112, dy = y - 16;
                return dx * dx + dy * dy < 100 ? rgb(0, 0, 0) : rgb(255, 255, 255);
              }));
  start({800, 600});
  shared_string scene =
      format_alpha_descriptor(250, 100, format_load_descriptor("bg.bmp"), format_load_descriptor("chara.png"),
                              format_load_descriptor("chara.png"));
  // Each round wraps the scene so far, which puts the last pattern outermost.
  for (const char* pattern : message_windows) scene = wrap(pattern, scene);

  // Double-byte text is written as byte escapes, independent of the source file's encoding. The
  // length escape sets 24 and the closing words exceed it, so wrapping is in the picture too.
  ASSERT_TRUE(compositor_->draw_message_text(
      format_position_escape(50, 392).str() + "\x88\x9F\x8E\x71" + format_position_escape(50, 440).str() +
          format_line_length_escape(24).str() + "Hello, \x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x42" +
          format_colour_escape(packed_colour(255, 200, 0)).str() + "\x90\xA2\x8A\x45\x81\x41" +
          format_colour_reset_escape().str() + "and a line long enough to wrap at twenty-four.",
      nullptr));
  rect dirty;
  compositor_->compose(GetParam().screen(scene), {40, 388, 100, 36}, packed_colour(40, 40, -40), true, false, {},
                       &dirty, nullptr);
  EXPECT_EQ(dirty, (rect{0, 0, 800, 600}));

  const fs::path golden =
      fs::path(QM_SOURCE_DIR) / "tests/runner/graphics/golden" / (std::string(GetParam().name) + ".png");
  // Any value of the variable will do, as it is tested for presence. The golden picture is then
  // written from this frame and read back below, so such a run compares the frame with itself;
  // look at the new picture before keeping it.
  if (std::getenv("QM_REGENERATE_GOLDEN")) {
    fs::create_directories(golden.parent_path());
    test_support::save_image_png(compositor_->back_buffer(), golden);
  }
  image_buffer want;
  ASSERT_TRUE(test_support::image_from_png(test_support::read_text(golden), want)) << golden;
  const auto got_pixels = test_support::pixels_of(compositor_->back_buffer());
  const auto want_pixels = test_support::pixels_of(want);
  ASSERT_EQ(got_pixels.size(), want_pixels.size());
  int differing = 0;
  for (std::size_t i = 0; i < got_pixels.size(); ++i) differing += got_pixels[i] != want_pixels[i];
  if (differing)
    test_support::save_image_png(compositor_->back_buffer(), fs::path(QM_BINARY_DIR) / "test-tmp" / golden.filename());
  EXPECT_EQ(differing, 0) << "the frame is kept in the build's test-tmp folder";
}

// The four cases share one scene. The first number of each effect, 0 when a script command starts
// it, is 6 or 3 here, which catches the frame partway.
INSTANTIATE_TEST_SUITE_P(
    Scene, scene_golden,
    ::testing::Values(scene_case{"scene", [](const shared_string& s) { return s; }},
                      scene_case{"scene_fade",
                                 [](const shared_string& s) {
                                   return format_cross_fade_descriptor(6, 0, 16, 0, 0, 0, 0, 800, 600, s,
                                                                       format_load_descriptor("bg2.bmp"));
                                 }},
                      scene_case{"scene_wipe",
                                 [](const shared_string& s) {
                                   return format_row_wipe_descriptor(3, 16, 0, s, format_load_descriptor("bg2.bmp"));
                                 }},
                      scene_case{"scene_shake",
                                 [](const shared_string& s) { return format_shake_descriptor(3, 8, 10, 0, s); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vespra
