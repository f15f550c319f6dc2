// The runner's frame building at 800 x 600, each step timed beside a memcpy
// of one frame in the same run:
// - a cached frame with message text and prompt;
// - a new frame whose images are decoded (BMP and PNG) and laid, with the
//   old test-pattern layer and again with art-like pictures (a cel-shaded
//   layer; a painted PNG background under it);
// - the painted background's decoding alone beside zlib inflating its image
//   data alone, which shows how much of it is inflate;
// - a cross-fade step, and a row wipe, column wipe, slide and shake step;
// - a 60-character anti-aliased shadowed message, and one typed character.
// The glyphs are the installed Japanese face's when there is one.
#include "platform/freetype/freetype_glyph_source.h"
#include "runner/core/file_data.h"
#include "runner/core/file_serializer.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/image_loader.h"
#include "runner/graphics/screen_compositor.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/scratch_folder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vespra;
using test_support::best_of;

constexpr int W = 800, H = 600;
// Collects a value from each result so that the timed work can't be optimised away.
std::size_t sink = 0;

// Bits 16 to 23 hold x + seed, bits 8 to 15 hold y, both wrapped at 256, and the low byte is the
// seed. With seed 1, x = 300 and y = 260 give 0x2D0401.
std::string bmp_picture(int w, int h, int seed) {
  return test_support::bmp_picture(w, h, [seed](int x, int y) {
    return static_cast<std::uint32_t>((x + seed) & 0xFF) << 16 | (y & 0xFF) << 8 | seed;
  });
}

// The top byte is 255 where x + y is a multiple of 3 and 0 elsewhere, so it changes every pixel or
// two along a row, unlike the long even runs of drawn art.
std::string png_layer(int w, int h) {
  return test_support::png_picture(
      w, h, [](int x, int y) { return ((x + y) % 3 ? 0u : 255u) << 24 | 0xC08040u | (y & 0xFF); });
}

// The concatenated IDAT data of a PNG: its zlib stream.
std::string zlib_stream_of(const std::string& png) {
  std::string out;
  // Starts after the 8-byte signature. A chunk is length, type, data and CRC, 12 bytes beside the
  // data, so an IHDR of 13 bytes at 8 puts the next chunk at 33. IDAT may be split over several
  // chunks whose data form one stream, hence the append.
  for (std::size_t p = 8; p + 12 <= png.size();) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(png.data() + p);
    // The length is big-endian; widening b[0] first keeps its shift out of int's sign bit.
    const std::size_t length = std::size_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
    if (png.compare(p + 4, 4, "IDAT") == 0) out.append(png, p + 8, length);
    p += 12 + length;
  }
  return out;
}

// Falls back to the fake source when the face doesn't open, and sets *real either way so that the
// message report can name the glyphs it used.
std::unique_ptr<platform::glyph_source> glyphs(bool* real) {
  auto source = platform::make_freetype_glyph_source();
  *real = source->open("", 56, true) == platform::font_status::ok;
  if (*real) return source;
  return std::make_unique<test_support::fake_glyph_source>();
}

}  // namespace

int main() {
  const test_support::scratch_folder scratch(fs::temp_directory_path(), "graphics_bench.");
  fs::create_directories(scratch.path() / "unpack");
  scratch.write("unpack/bg.bmp", bmp_picture(W, H, 1));
  scratch.write("unpack/bg2.bmp", bmp_picture(W, H, 2));
  scratch.write("unpack/chara.png", png_layer(300, 400));
  const std::string painted = test_support::png_picture(W, H, test_support::painted_background(W, H));
  scratch.write("unpack/painted.png", painted);
  scratch.write("unpack/figure.png", test_support::png_picture(300, 400, test_support::cel_figure(300, 400)));
  // The descriptors below name bare files such as bg.bmp, so the shared serializer must know the
  // scratch folder before the first frame is composed.
  file_serializer::instance().base_dir = scratch.path();
  file_serializer::instance().add_game_sources();

  bool real_font = false;
  // real_font gets its value while this argument is evaluated.
  screen_compositor compositor(glyphs(&real_font));
  if (!compositor.init({W, H}, "", 28, true, true, 20)) return 1;

  const shared_string bg = format_load_descriptor("bg.bmp"), bg2 = format_load_descriptor("bg2.bmp");
  const shared_string scene =
      format_alpha_descriptor(250, 100, bg, format_load_descriptor("chara.png"), format_load_descriptor("chara.png"));
  const shared_string figure = format_load_descriptor("figure.png");
  // Keeps the scene's background and changes only the layer; art_scene then changes the background
  // too, so comparing the three reports shows what each picture costs.
  const shared_string art_layer = format_alpha_descriptor(250, 100, bg, figure, figure);
  const shared_string art_scene =
      format_alpha_descriptor(250, 100, format_load_descriptor("painted.png"), figure, figure);
  // Thirty two-byte characters and thirty letters make the sixty; the leading \p(40,440) is not
  // counted.
  std::string sixty = "\\p(40,440)";
  for (int i = 0; i < 30; ++i) sixty += "\x88\x9F";  // 亜
  for (int i = 0; i < 30; ++i) sixty += static_cast<char>('a' + i % 26);

  std::vector<std::uint32_t> from(W * H, 0x123456), to(W * H);
  const double frame_copy = best_of(20, [&] {
    std::memcpy(to.data(), from.data(), to.size() * 4);
    sink += to[W * H / 2];
  });
  // Everything but the descriptor is fixed, so differences between the steps come from the images
  // and effects.
  auto compose = [&](const shared_string& d) {
    compositor.compose(d, {40, 388, 100, 36}, packed_colour(40, 40, -40), true, false, {}, nullptr, nullptr);
    sink += compositor.back_buffer().pixels()[0];
  };
  auto report = [&](const char* what, double t) {
    std::printf("%s: %.3f ms, %.2fx memcpy of one frame (%.3f ms)\n", what, t * 1e3, t / frame_copy, frame_copy * 1e3);
  };

  compositor.draw_message_text(sixty, nullptr);
  // An untimed first frame loads the pictures, so the report after it measures the cached case.
  compose(scene);
  report("cached frame with text and prompt", best_of(20, [&] { compose(scene); }));
  // Cutting the image count to 1 and restoring the 20 given to init, untimed before each round, is
  // what makes the pictures be decoded again.
  report("new frame of decoded images",
         best_of(
             5, [&] { compositor.set_image_count(1), compositor.set_image_count(20); }, [&] { compose(scene); }));
  report("new frame of decoded images, art-like PNG layer",
         best_of(
             5, [&] { compositor.set_image_count(1), compositor.set_image_count(20); }, [&] { compose(art_layer); }));
  report("new frame of decoded images, painted PNG background and art-like layer",
         best_of(
             5, [&] { compositor.set_image_count(1), compositor.set_image_count(20); }, [&] { compose(art_scene); }));
  {
    const std::string stream = zlib_stream_of(painted);
    // Room for four bytes a pixel plus the filter byte that PNG puts before each row: 3,200 * 600
    // + 600 = 1,920,600.
    std::vector<Bytef> raw(std::size_t{W} * 4 * H + H);
    image_buffer decoded;
    const auto [decode, inflate] = test_support::best_of_turns(
        5, [] {},
        [&] {
          // A new file each round starts unread; copying the PNG's bytes into it is part of the
          // measured time.
          file_data file;
          file.bytes.append(painted);
          sink += png_image_loader(&file, &decoded).load();
        },
        [&] {
          // uncompress takes the buffer's size in n and leaves the byte count there, so n is set
          // again each round.
          uLongf n = raw.size();
          sink += uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(stream.data()), stream.size()) + n;
        });
    std::printf(
        "painted PNG background decoded alone (%zu bytes): %.3f ms, %.2fx zlib inflating its image data "
        "alone (%.3f ms), %.2fx memcpy of one frame\n",
        painted.size(), decode * 1e3, decode / inflate, inflate * 1e3, decode / frame_copy);
  }
  // The last new-frame rounds used the art pictures, so scene and bg2 are composed once untimed
  // before the transitions are measured.
  compose(format_cross_fade_descriptor(6, 0, 16, 0, 0, 0, 0, W, H, scene, bg2));
  report("cross-fade step",
         best_of(10, [&] { compose(format_cross_fade_descriptor(6, 0, 16, 0, 0, 0, 0, W, H, scene, bg2)); }));
  report("row wipe step", best_of(10, [&] { compose(format_row_wipe_descriptor(3, 16, 0, scene, bg2)); }));
  report("column wipe step", best_of(10, [&] { compose(format_column_wipe_descriptor(3, 16, 0, scene, bg2)); }));
  report("slide step", best_of(10, [&] { compose(format_slide_descriptor(3, -20, 600, scene, bg2)); }));
  report("shake step", best_of(10, [&] { compose(format_shake_descriptor(3, 8, 10, 0, scene)); }));

  const shared_string message(sixty);
  // Clearing before each round makes the whole message be drawn anew.
  report(real_font ? "60-character AA shadowed message (installed face)" : "60-character AA shadowed message (fake)",
         best_of(
             10, [&] { compositor.clear_message(); }, [&] { compositor.draw_message_text(message, nullptr); }));
  const shared_string longer(sixty + "\x88\x9F");
  // The sixty characters are drawn in the untimed setup; the timed call passes the full text again
  // with one character added, as typing does.
  report("one typed character",
         best_of(
             10, [&] { compositor.clear_message(), compositor.draw_message_text(message, nullptr); },
             [&] { compositor.draw_message_text(longer, nullptr); }));
  return sink == 42 ? 2 : 0;
}
