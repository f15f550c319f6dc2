/*
 * Checks the window's commands and its start-up description without opening a window. The commands
 * run against a headless ui that logs each window request and box in one list, so a test can
 * compare their order as well as their content. The description is checked field by field, with
 * picture sizes read straight from the PNG headers.
 */
#include "converter/app/frame.h"

#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A headless ui that also records what the frame asks of the window.
class window_recorder : public platform::headless_ui {
 public:
  // Set to false to play a system where the about dialog cannot be shown.
  bool about_works = true;
  // One list for window calls and boxes together, since boxes alone could not show what happened
  // before or after them.
  std::vector<std::string> calls;

  bool show_about(std::string_view name) override {
    calls.push_back("about " + std::string(name));
    return about_works;
  }
  void close_main_window() override { calls.push_back("close"); }
  void place_main_window(bool visible, bool centred) override {
    calls.push_back(std::string(visible ? "show" : "hide") + (centred ? " centred" : " top-right"));
  }
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    calls.push_back("box " + std::string(text));
    // Passed on so that the base class still fills boxes, where the tests read caption and flags.
    return headless_ui::message_box(text, caption, flags);
  }
};

TEST(Frame, AboutShowsTheProgramName) {
  window_recorder ui;
  EXPECT_TRUE(qm::about_command(ui));
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"about Quillmarch Tern"}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(Frame, AboutThatCannotBeShownSaysSo) {
  window_recorder ui;
  ui.about_works = false;
  EXPECT_FALSE(qm::about_command(ui));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ダイアログが作成できません");
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_EQ(ui.boxes[0].flags, unsigned(platform::mb_ok));
}

TEST(Frame, PlainDialogAlwaysFailsAndPutsTheWindowBack) {
  window_recorder ui;
  qm::plain_dialog_command(ui);
  // The order is the point: the window is hidden first, and shown again only after the box.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"hide centred", "box ダイアログが作成できません", "show top-right"}));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
}

TEST(Frame, QuitClosesTheWindow) {
  window_recorder ui;
  qm::quit_command(ui);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"close"}));
}

// Width and height from a PNG's header (signature, IHDR length and type, then both).
std::pair<std::uint32_t, std::uint32_t> png_size(std::span<const unsigned char> png) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes are 8 of signature, 4 of length, 4 of type and 4 each for width and height. The
  // length test comes first because the later ones read that far. Anything else gives {0, 0},
  // which no expected size matches.
  if (png.size() < 24 || !std::equal(sig, sig + 8, png.begin()) ||
      std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
    return {0, 0};
  // Bytes 00 02 80 at the end of a field give 2 * 256 + 128 = 640. Each byte is widened before its
  // shift, as shifting a promoted int by 24 could run into the sign bit.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
           std::uint32_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST(Frame, MainWindowSpec) {
  platform::window_spec spec = qm::main_window_spec();
  EXPECT_EQ(spec.title, "Quillmarch Tern");
  EXPECT_EQ(spec.width, 300);
  EXPECT_EQ(spec.height, 0);
  EXPECT_TRUE(spec.top_right);
  EXPECT_TRUE(spec.splash);
  EXPECT_EQ(spec.menu.size(), 339u);
  EXPECT_EQ(spec.splash_frame_ms, 150);
  EXPECT_EQ(spec.splash_hold_ms, 2500);
  EXPECT_EQ(png_size(spec.splash_png), (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
  ASSERT_EQ(spec.splash_frames_png.size(), 5u);
  for (auto frame : spec.splash_frames_png)
    EXPECT_EQ(png_size(frame), (std::pair<std::uint32_t, std::uint32_t>{640, 100}));
  // No icon size is fixed here; a width other than 0 shows that the header was readable.
  EXPECT_NE(png_size(spec.icon_png).first, 0u);
}

}  // namespace
