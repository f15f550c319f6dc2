// The sample game that `make play` runs: its drawing lines, and its script
// and messages played on the game state with the recording players.
#include "platform/text.h"
#include "runner/core/script_defaults.h"
#include "runner/core/value_registry.h"
#include "runner/core/value_texts.h"
#include "runner/graphics/image_loader.h"
#include "tests/support/runner/sample_media.h"
#include "tests/support/runner/script_harness.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::make_sample_media;
using test_support::media_file;

std::string resource(const std::string& name) {
  return test_support::read_text(std::string(QM_SOURCE_DIR) + "/resources/sample-game/" + name);
}

std::string cp932(const std::string& utf8) {
  const std::optional<std::string> text = platform::utf8_to_cp932(utf8);
  if (!text) throw std::runtime_error("no CP932 form");
  return *text;
}

// As the generator writes the texts: CP932 with CR LF.
std::string game_text(const std::string& utf8) {
  std::string crlf;
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return cp932(crlf);
}

// The picture as the runner's own loaders read it.
void decode(const media_file& f, vespra::image_buffer& image) {
  vespra::file_data data;
  data.assign_text(f.bytes);
  const bool png = f.name.ends_with(".png");
  const bool ok = png ? vespra::png_image_loader(&data, &image).load() : vespra::bmp_image_loader(&data, &image).load();
  if (!ok) throw std::runtime_error("the runner does not read " + f.name);
}

std::uint32_t pixel(const vespra::image_buffer& image, int x, int y) { return *image.pixel_at(x, y); }

struct drawing_error_case {
  const char* text;
  const char* error;
};

TEST(SampleMedia, ALineThatDoesNotReadIsNamedByItsNumber) {
  const drawing_error_case cases[] = {
      {"rect 0 0 4 4 0 #ffffff", "line 1: rect outside a picture"},
      {"picture a.bmp 0 4", "line 1: bad picture size"},
      {"picture a.bmp 4 4\n\n# x\nrect 0 0 4 4 0 #fffff", "line 4: not a colour: #fffff"},
      {"picture a.bmp 4 4\nrect 0 0 4 x 0 #ffffff", "line 2: not a number: x"},
      {"picture a.bmp 4 4\nrect 0 0 4 4", "line 2: too few values"},
      {"picture a.bmp 4 4\nrect 0 0 4 4 0 #ffffff 1 2", "line 2: too many values"},
      {"picture a.bmp 4 4\nblur 2", "line 2: unknown drawing: blur"},
      {"picture a.bmp 4 4\npolygon #ffffff 0 0 4 4", "line 2: a polygon takes three or more x y pairs"},
      {"picture a.bmp 4 4\nellipse 2 2 0 1 #ffffff", "line 2: radius must be above 0"},
      {"picture a.bmp 4 4\nhills #ffffff 2 1 0 0", "line 2: a wavelength of 0"},
      {"picture a.bmp 4 4\ntext 0 0 12 #ffffff serif a", "line 2: text style is mincho or gothic"},
      {"tone a.wav 0 440", "line 1: no such tone"},
  };
  for (const auto& c : cases) {
    try {
      make_sample_media(c.text);
      ADD_FAILURE() << c.text << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
}

TEST(SampleMedia, FlatShapesComeOutExactThroughTheRunnersLoaders) {
  const std::vector<media_file> files = make_sample_media(
      "# a comment, then two pictures\n"
      "picture bg/a.bmp 4 2\n"
      "rect 0 0 4 2 0 #336699\n"
      "rect 0 0 2 2 0 #ffffff\n"
      "picture c/b.png 3 1\n"
      "rect 0 0 1 1 0 #ff0000\n"
      "rect 1 0 1 1 0 #00ff0080\n");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "bg/a.bmp");
  EXPECT_EQ(files[1].name, "c/b.png");

  vespra::image_buffer bmp;
  decode(files[0], bmp);
  ASSERT_EQ(bmp.width(), 4);
  ASSERT_EQ(bmp.height(), 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(pixel(bmp, 0, y), 0x00FFFFFFu);
    EXPECT_EQ(pixel(bmp, 1, y), 0x00FFFFFFu);
    EXPECT_EQ(pixel(bmp, 2, y), 0x00336699u);
    EXPECT_EQ(pixel(bmp, 3, y), 0x00336699u);
  }

  // The alpha sample is the runner's transparency: 0 solid, 255 clear.
  vespra::image_buffer png;
  decode(files[1], png);
  ASSERT_EQ(png.width(), 3);
  EXPECT_EQ(pixel(png, 0, 0), 0x00FF0000u);
  EXPECT_EQ(pixel(png, 1, 0) & 0xFFFFFF00u, 0x7F00FF00u);
  EXPECT_EQ(pixel(png, 2, 0) >> 24, 255u);
}

TEST(SampleMedia, EdgesAndGradientsAreSoftNotStepped) {
  const std::vector<media_file> files = make_sample_media(
      "picture g.bmp 1 256\n"
      "gradient 0 0 1 256 #000000 #ffffff\n"
      "picture e.bmp 21 21\n"
      "ellipse 10.5 10.5 8 8 #ffffff\n");
  vespra::image_buffer g;
  decode(files[0], g);
  EXPECT_LE(pixel(g, 0, 0) & 0xFF, 1u);
  EXPECT_GE(pixel(g, 0, 255) & 0xFF, 254u);
  std::uint32_t before = 0;
  for (int y = 0; y < 256; y += 8) {
    EXPECT_GE(pixel(g, 0, y) & 0xFF, before) << y;
    before = pixel(g, 0, y) & 0xFF;
  }

  vespra::image_buffer e;
  decode(files[1], e);
  EXPECT_EQ(pixel(e, 10, 10), 0x00FFFFFFu);           // centre
  EXPECT_EQ(pixel(e, 0, 0), 0u);                      // corner
  const std::uint32_t rim = pixel(e, 18, 10) & 0xFF;  // the edge crosses this pixel's middle
  EXPECT_GT(rim, 60u);
  EXPECT_LT(rim, 200u);
}

TEST(SampleMedia, ToneIsAMonoWaveThatDiesAway) {
  const std::vector<media_file> files = make_sample_media("tone se/bell.wav 0.5 440\n");
  ASSERT_EQ(files.size(), 1u);
  const std::string& w = files[0].bytes;
  ASSERT_EQ(w.size(), 44u + 11025 * 2);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned char>(w[at]) | static_cast<unsigned char>(w[at + 1]) << 8;
  };
  EXPECT_EQ(u16(22), 1);                      // channels
  EXPECT_EQ(u16(24) | u16(26) << 16, 22050);  // rate
  auto peak = [&](std::size_t from, std::size_t to) {
    int p = 0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<std::int16_t>(u16(44 + 2 * i))));
    return p;
  };
  EXPECT_GT(peak(0, 1000), 8000);
  EXPECT_LT(peak(10000, 11025), peak(0, 1000) / 2);
}

TEST(SampleGame, EveryFileTheScriptNamesIsDrawnOrWritten) {
  const std::vector<media_file> media = make_sample_media(resource("drawing.txt"));
  std::set<std::string> made{"script.txt", "message.txt"};
  for (const media_file& f : media) made.insert(f.name);
  const std::string script = resource("script.txt");
  const std::regex named("\"([^\"]+\\.(bmp|png|wav|txt))\"");
  int count = 0;
  for (std::sregex_iterator i(script.begin(), script.end(), named), end; i != end; ++i, ++count)
    EXPECT_TRUE(made.count((*i)[1])) << (*i)[1];
  EXPECT_GE(count, 6);
  // The compositor's prompt and the default message-window pattern's image.
  EXPECT_TRUE(made.count("sysetc.bmp"));
  EXPECT_TRUE(made.count("bg/w33.png"));
  // The title fills the default screen.
  const auto title =
      std::find_if(media.begin(), media.end(), [](const media_file& f) { return f.name == "bg/title.bmp"; });
  ASSERT_NE(title, media.end());
  vespra::image_buffer image;
  decode(*title, image);
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
}

struct answer_case {
  std::int32_t entry;
  const char* variable;
  const char* reply;
};

// The opening runs on timed waits; from the question on a player answers:
// clicks at the prompts and one of the two entries.
TEST(SampleGame, PlaysThroughToBreakappAnsweringItsPromptsAndItsChoice) {
  const answer_case cases[] = {
      {0, "1", "「でしょう？　ずっと、誰かに見せたかったの」"},
      {1, "2", "「ふふ、じゃあもう少しだけ。鐘が鳴りやむまで」"},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.entry);
    test_support::script_harness h;
    vespra::xml profile;
    profile.kind = vespra::shared_string("profile");
    vespra::merge_defaults(profile);
    ASSERT_TRUE(h.sys.load_profile(profile));
    h.add_file("script.txt", game_text(resource("script.txt")));
    h.add_file("message.txt", game_text(resource("message.txt")));
    h.start("script.txt");
    h.audio.calls.clear();  // a new game stops whatever played before

    const std::string title = "l(\"bg/title.bmp\")";
    auto screen = [&] { return h.value("image_info0"); };
    ASSERT_TRUE(h.driver.run_until([&] { return !screen().empty(); }, 100));
    EXPECT_EQ(screen(), title);
    EXPECT_LE(h.driver.now(), 2);

    // The title alone for a second, then the music and the fade.
    h.driver.run_for(998 - h.driver.now());
    EXPECT_EQ(screen(), title);
    EXPECT_TRUE(h.audio.calls.empty());
    ASSERT_TRUE(h.driver.run_until([&] { return !h.audio.calls.empty(); }, 5000));
    EXPECT_LE(h.driver.now(), 1010);
    EXPECT_EQ(screen().substr(0, 2), "t(");

    // The hero's names from the profile, typed into the window.
    const std::string call = game_text("「柊木くん、こっち。ここがね、わたしのとっておきの場所」");
    ASSERT_TRUE(h.driver.run_until([&] { return h.sys.message_text(0).str() == call; }, 30000));

    // The message window as the script lays it: w33.png at 15, 380.
    auto in_window = [](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
      return left >= 15 && top >= 380 && right <= 15 + 770 && bottom <= 380 + 205 && left < right && top < bottom;
    };

    // The question waits for a click, its prompt fixed inside the window, and
    // from here on the game can be saved.
    ASSERT_TRUE(h.run_until_mode(vespra::mode_prompt, 30000));
    EXPECT_EQ(h.value("message_text0"), cp932("「……ね、きれいでしょう？」"));
    vespra::prompt_info prompt;
    ASSERT_TRUE(vespra::parse_prompt_info(h.value("prompt_info"), prompt));
    EXPECT_TRUE(prompt.flag);
    EXPECT_TRUE(in_window(prompt.x, prompt.y, prompt.x + 32, prompt.y + 32)) << prompt.x << "," << prompt.y;
    EXPECT_TRUE(h.sys.local_boolean(vespra::ids::enable_save));
    EXPECT_TRUE(h.sys.local_boolean(vespra::ids::enable_load));
    h.click();

    // Two entries, one line each, one under the other in the window; the
    // chosen one is lifted towards the frame's gold.
    ASSERT_TRUE(h.run_until_mode(vespra::mode_selection, 5000));
    EXPECT_EQ(h.value("sel_count"), "2");
    EXPECT_EQ(h.value("message_text0"), cp932("「うん、とてもきれいだ」\n「……少し、寒くない？」"));
    vespra::selection_info first, second;
    ASSERT_TRUE(vespra::parse_selection_box(h.value("sel_info0"), first));
    ASSERT_TRUE(vespra::parse_selection_box(h.value("sel_info1"), second));
    for (const vespra::selection_info& e : {first, second}) {
      EXPECT_TRUE(in_window(e.left, e.top, e.right, e.bottom)) << e.left << "," << e.top << "," << e.right;
      EXPECT_GT(e.colour.blue(), 0);
      EXPECT_GE(e.colour.green(), e.colour.blue());
      EXPECT_GE(e.colour.red(), e.colour.green());
    }
    EXPECT_EQ(second.top, first.bottom);
    h.choose(c.entry);

    // The answer's own reply, then the last line; each waits for its click.
    ASSERT_TRUE(h.run_until_mode(vespra::mode_prompt, 10000));
    EXPECT_EQ(h.variable(1), c.variable);
    EXPECT_EQ(h.value("message_text0"), cp932(c.reply));
    h.click();
    ASSERT_TRUE(h.run_until_mode(vespra::mode_prompt, 10000));
    EXPECT_EQ(h.value("message_text0"), cp932("この町の物語は、ここから始まる。"));
    h.click();

    ASSERT_TRUE(h.run_to_end(60000));
    EXPECT_EQ(h.mode(), vespra::mode_quit);
    EXPECT_LT(h.driver.now(), 40000);
    EXPECT_EQ(h.audio.calls, (std::vector<std::string>{"cd_play 2 0 1", "wave_play se/chime.wav 0", "cd_stop"}));
    // Every call is traced at this log level; nothing may go wrong.
    for (const std::string& line : h.log_lines())
      for (const char* bad : {"error :", "exception :", "warning :"})
        EXPECT_EQ(line.find(bad), std::string::npos) << line;
  }
}

}  // namespace
