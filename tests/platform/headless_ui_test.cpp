#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::headless_ui;

TEST(HeadlessUi, PrintsBoxesWithEscapedLineBreaks) {
  std::ostringstream out;
  headless_ui ui(&out);
  EXPECT_EQ(ui.message_box("一行目\n二行目", "Quillmarch Tern", platform::mb_iconinformation), platform::id_ok);
  EXPECT_EQ(out.str(), "[Quillmarch Tern] 一行目\\n二行目\n");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "一行目\n二行目");
}

TEST(HeadlessUi, QuestionsTakeQueuedAnswersThenStop) {
  headless_ui ui;
  ui.answers = {platform::id_yes};
  EXPECT_EQ(ui.message_box("q", "c", platform::mb_yesno), platform::id_yes);
  EXPECT_EQ(ui.message_box("q", "c", platform::mb_yesno), platform::id_no);
  EXPECT_EQ(ui.message_box("q", "c", platform::mb_okcancel), platform::id_cancel);
  ui.always = platform::id_yes;
  EXPECT_EQ(ui.message_box("q", "c", platform::mb_yesno), platform::id_yes);
  EXPECT_EQ(ui.message_box("q", "c", platform::mb_okcancel), platform::id_ok);
}

TEST(HeadlessUi, MissingOrEmptyPickIsCancel) {
  headless_ui ui;
  ui.input_picks = {"/tmp/a.pak", ""};
  ui.output_picks = {"/tmp/out"};
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::filesystem::path("/tmp/a.pak"));
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::nullopt);
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::nullopt);
  EXPECT_EQ(ui.pick_folder("t", "/"), std::filesystem::path("/tmp/out"));
  EXPECT_EQ(ui.pick_folder("t", "/"), std::nullopt);
}

TEST(FilterText, PairsAndStarDotStar) {
  using namespace std::string_view_literals;
  auto f = platform::parse_filter_text("GIFT GameData\0*.pak\0\0"sv);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].description, "GIFT GameData");
  EXPECT_EQ(f[0].pattern, "*.pak");
  auto g = platform::parse_filter_text("All\0*.*\0Images\0*.bmp;*.*\0\0"sv);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pattern, "*");
  EXPECT_EQ(g[1].pattern, "*.bmp;*");
  // A length that stops before the closing NULs still ends the list.
  auto h = platform::parse_filter_text("Bitmap Image\0*.bmp"sv);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].pattern, "*.bmp");
}

}  // namespace
