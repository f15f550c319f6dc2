/*
 * Checks the settings dialog on a headless window, then the step that applies an edited profile to
 * the running application. A test queues actions, lets the sheet run them and compares the profile
 * with what the controls should have stored: OK writes back, Cancel leaves the profile alone. The
 * sheet is a single shared instance, so tests lend it their document and take it back before it
 * goes out of scope. Applying is checked through the list of calls a recording target collects.
 */
#include "runner/app/settings_sheet.h"

#include "platform/freetype/japanese_faces.h"
#include "platform/text.h"
#include "runner/core/builtin_texts.h"
#include "tests/support/runner/fake_glyph_source.h"
#include "tests/support/runner/sheet_profile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::sheet_action;
using vespra::script_value;
using vespra::settings_sheet;
using vespra::shared_string;
using vespra::xml;

// The profile holds text in CP932 while the window's actions and lines are UTF-8, so expected
// profile text goes through here.
std::string sjis(std::string_view utf8) { return platform::utf8_to_cp932(utf8).value(); }

xml defaults() { return test_support::sheet_profile(); }

// One run of the sheet with its own profile and window, so edits do not carry over to the next
// case. then() queues an action and go() plays the queue; both return the object so that calls
// chain.
struct sheet_run {
  xml document = defaults();
  platform::headless_sheet_window window;
  bool ok = false;

  sheet_run& then(sheet_action::kind_type k, int n = 0, std::string v = {}) {
    window.actions.push_back({k, n, std::move(v)});
    return *this;
  }
  sheet_run& go() {
    auto& sheet = settings_sheet::instance();
    sheet.document = &document;
    sheet.window = &window;
    sheet.set_glyph_source([] { return std::make_unique<test_support::fake_glyph_source>(); });
    sheet.drives = [] { return std::vector<std::string>{"/dev/sr0"}; };
    // A doubled face and one whose name starts with @, the Windows mark for a vertical face, for
    // the face list to drop.
    sheet.faces = [] { return std::vector<std::string>{sjis("ＭＳ ゴシック"), "@x", sjis("ＭＳ ゴシック")}; };
    ok = sheet.run();
    sheet.document = nullptr;
    return *this;
  }
  std::string text(const char* name) const { return std::string(document.values.at(name).to_string().view()); }
  int number(const char* name) const { return document.values.at(name).to_integer(); }
};

using K = sheet_action::kind_type;

// setup edits the profile before the run and may be null; after the actions, the value called name
// must read as expected and the sheet's changed flag must match.
struct apply_case {
  const char* what;
  std::function<void(sheet_run&)> setup;
  std::vector<sheet_action> actions;
  const char* name;
  std::string expected;
  bool changed;
};

TEST(SettingsSheet, PagesStoreWhatTheControlsHold) {
  // Each character takes two bytes in CP932, so 128 of them make 256 bytes; the stored text stops
  // at 254, which is 127 whole characters.
  std::string a128;
  for (int i = 0; i < 128; ++i) a128 += "あ";
  // Entries count from 0 and speeds from 1: entry 5 stores 6. A speed of 9 selects no entry, and a
  // control with no selection leaves the stored value as it is. The buffer limit applies only if
  // page 3 was opened, so 50 survives a plain OK but drops to 20 after a visit. That drop is also
  // why the unlisted drive row reports a change although the drive stays D:.
  const std::vector<apply_case> cases = {
      {"untouched", nullptr, {{K::ok}}, "text_speed", "3", false},
      {"text speed entry 5", nullptr, {{K::set, 2010, "5"}, {K::ok}}, "text_speed", "6", true},
      {"cancel keeps", nullptr, {{K::set, 2010, "5"}, {K::cancel}}, "text_speed", "3", false},
      {"defaults then cancel", nullptr, {{K::press, 2024}, {K::cancel}}, "@S", sjis("山田"), false},
      {"defaults then ok",
       nullptr,
       {{K::press, 2024}, {K::ok}},
       "@S",
       std::string(vespra::builtin_text_table::instance().text(13).view()),
       true},
      {"no selection keeps",
       [](sheet_run& r) { r.document.values["text_speed"] = script_value::from_integer(9); },
       {{K::ok}},
       "text_speed",
       "9",
       false},
      {"log level none keeps",
       [](sheet_run& r) {
         r.document.values["log_level"] = script_value::from_integer(7);
         // Already at page 3's limit, so visiting the page does not count as a change by itself.
         r.document.values["sys_image_buffer_count"] = script_value::from_integer(20);
       },
       {{K::page, 3}, {K::ok}},
       "log_level",
       "7",
       false},
      {"buffers kept unless page 3", nullptr, {{K::ok}}, "sys_image_buffer_count", "50", false},
      {"buffers limited on page 3", nullptr, {{K::page, 3}, {K::ok}}, "sys_image_buffer_count", "20", true},
      {"buffers typed 25",
       nullptr,
       {{K::page, 3}, {K::set, 2220, "25"}, {K::ok}},
       "sys_image_buffer_count",
       "20",
       true},
      {"step typed 0", nullptr, {{K::page, 3}, {K::set, 2230, "0"}, {K::ok}}, "effect_step", "1", true},
      {"auto is empty",
       nullptr,
       {{K::page, 3}, {K::set, 2200, "auto"}, {K::set, 2220, "50"}, {K::ok}},
       "cd_drive",
       "",
       true},
      {"unlisted drive kept",
       [](sheet_run& r) { r.document.values["cd_drive"] = script_value::from_string("D:"); },
       {{K::page, 3}, {K::ok}},
       "cd_drive",
       "D:",
       true},
      {"anti-alias off", nullptr, {{K::page, 2}, {K::set, 2102, "0"}, {K::ok}}, "sys_font_anti_alias", "FALSE", true},
      {"TRUE string vs checked",
       [](sheet_run& r) { r.document.values["font_bold"] = script_value::from_string("TRUE"); },
       {{K::page, 2}, {K::ok}},
       "font_bold",
       "TRUE",
       false},
      {"128 wide characters cut", nullptr, {{K::set, 2020, a128}, {K::ok}}, "@S", sjis(a128).substr(0, 254), true},
      {"Hangul", nullptr, {{K::set, 2021, "한"}, {K::ok}}, "@M", "?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sheet_run r;
    if (c.setup) c.setup(r);
    for (const auto& a : c.actions) r.window.actions.push_back(a);
    // Taken after setup, so setup's own edits are not mistaken for the sheet's.
    xml before = r.document;
    r.go();
    EXPECT_EQ(r.text(c.name), c.expected);
    EXPECT_EQ(settings_sheet::instance().changed, c.changed);
    if (!c.changed) {
      EXPECT_EQ(r.document.values, before.values);
    }
  }
}

TEST(SettingsSheet, ShowListsTheVisitedPagesValues) {
  sheet_run r;
  r.document.values["cd_drive"] = script_value::from_string("/dev/sr0");
  r.then(K::show).then(K::page, 3).then(K::show).then(K::cancel).go();
  // The first show lists page 1, seven lines; the second lists pages 1 and 3, seven plus six, and
  // leaves out page 2, which was not opened. Buffers still read 50 because the limit of 20 takes
  // effect on OK, not on display.
  const std::vector<std::string> expected = {
      "[sheet] 2000 0",    "[sheet] 2010 2",    "[sheet] 2011 0",    "[sheet] 2020 山田", "[sheet] 2021 太郎",
      "[sheet] 2022 たろ", "[sheet] 2023 さん", "[sheet] 2000 0",    "[sheet] 2010 2",    "[sheet] 2011 0",
      "[sheet] 2020 山田", "[sheet] 2021 太郎", "[sheet] 2022 たろ", "[sheet] 2023 さん", "[sheet] 2200 /dev/sr0",
      "[sheet] 2210 0",    "[sheet] 2211 1",    "[sheet] 2220 50",   "[sheet] 2230 4",    "[sheet] 2232 0"};
  EXPECT_EQ(r.window.shown_lines, expected);
  EXPECT_FALSE(r.ok);
}

TEST(SettingsSheet, NoDocumentShowsNothing) {
  auto& sheet = settings_sheet::instance();
  platform::headless_sheet_window window;
  window.actions.push_back({K::ok});
  sheet.document = nullptr;
  sheet.window = &window;
  EXPECT_FALSE(sheet.run());
  // The queued action is still there: run() gave up before taking input from the window.
  EXPECT_EQ(window.actions.size(), 1u);
}

TEST(SettingsSheet, FaceListSkipsVerticalAndDuplicates) {
  sheet_run r;
  r.then(K::page, 2).then(K::ok).go();
  const auto& face = settings_sheet::instance().pages[1].controls[0];
  EXPECT_EQ(face.entries, std::vector<std::string>{"ＭＳ ゴシック"});
  EXPECT_EQ(face.selection, 0);
}

TEST(SettingsSheet, PreviewIsGreyWithInk) {
  xml d = defaults();
  auto& sheet = settings_sheet::instance();
  sheet.document = &d;
  sheet.set_glyph_source([] { return std::make_unique<test_support::fake_glyph_source>(); });
  sheet.preview = std::make_unique<vespra::image_buffer>();
  EXPECT_FALSE(sheet.draw_preview(0, 150, "x", true, true));
  ASSERT_TRUE(sheet.draw_preview(150, 150, "x", true, true));
  // The last pixel lies clear of the text and shows the background; the mask ignores the top byte.
  EXPECT_EQ(*sheet.preview->pixel_at(149, 149) & 0xFFFFFF, 0x404040u);
  int light = 0;
  // A glyph of 28 pixels starts at 28 / 2 = 14 and ends before 14 + 28 = 42. The background is
  // 0x40, so a value above 0x80 is ink.
  for (int y = 14; y < 42; ++y) {
    for (int x = 14; x < 42; ++x) light += (*sheet.preview->pixel_at(x, y) & 0xFF) > 0x80;
  }
  EXPECT_GT(light, 0);
  d.values["font_size"] = script_value::from_integer(100000);
  EXPECT_TRUE(sheet.draw_preview(64, 64, "x", false, false));
  d.values["font_size"] = script_value::from_integer(-3);
  EXPECT_TRUE(sheet.draw_preview(64, 64, "x", false, false));
  sheet.preview.reset();
  sheet.document = nullptr;
}

// Near-white pixels in the first glyph's square (the text starts at f/2, f/2).
int light_in_first_square(const vespra::image_buffer& b) {
  int light = 0;
  for (int y = 14; y < 42; ++y) {
    for (int x = 14; x < 42; ++x) {
      const std::uint32_t p = *b.pixel_at(x, y);
      // Asks for all three colour channels, so a pixel bright in one alone does not count; the
      // background at 0x40 stays well below 0xC0.
      light += (p & 0xFF) >= 0xC0 && (p >> 8 & 0xFF) >= 0xC0 && (p >> 16 & 0xFF) >= 0xC0;
    }
  }
  return light;
}

TEST(SettingsSheet, PreviewDrawsTheInstalledJapaneseFaces) {
  if (platform::list_japanese_faces().empty()) GTEST_SKIP() << "no Japanese face installed (fonts-ipafont)";
  xml d = defaults();
  auto& sheet = settings_sheet::instance();
  sheet.document = &d;
  // Earlier tests leave their fake source on the shared sheet; null takes it away, so real fonts
  // are drawn.
  sheet.set_glyph_source(nullptr);
  sheet.preview = std::make_unique<vespra::image_buffer>();
  struct row {
    const char* what;
    std::string face;
    bool bold, anti_alias;
  };
  // The last two rows give a face that may not be installed and no face at all; both must still
  // produce visible text.
  const std::vector<row> rows = {
      {"IPA Gothic", sjis("IPAゴシック"), false, true},
      {"IPA Gothic bold, no anti-aliasing", sjis("IPAゴシック"), true, false},
      {"a Windows face fontconfig does not know", sjis("ＭＳ ゴシック"), true, true},
      {"no face at all", "", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(sheet.draw_preview(150, 150, shared_string(r.face), r.bold, r.anti_alias));
    EXPECT_EQ(*sheet.preview->pixel_at(149, 149) & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(*sheet.preview->pixel_at(5, 5) & 0xFFFFFF, 0x404040u);
    EXPECT_GT(light_in_first_square(*sheet.preview), 20);
  }
  EXPECT_FALSE(sheet.draw_preview(0, 150, shared_string(sjis("IPAゴシック")), false, true));
  // A hand-edited size is held to the imager's cap: nothing large is made.
  d.values["font_size"] = script_value::from_integer(100000);
  EXPECT_TRUE(sheet.draw_preview(150, 150, shared_string(sjis("IPAゴシック")), true, true));
  sheet.preview.reset();
  sheet.document = nullptr;
}

// The window may ask for the preview at a new size (a resized panel): it gets
// a drawing of that size, never the old one's pixels.
TEST(SettingsSheet, PreviewFollowsThePanelSize) {
  xml d = defaults();
  auto& sheet = settings_sheet::instance();
  sheet.document = &d;
  sheet.set_glyph_source([] { return std::make_unique<test_support::fake_glyph_source>(); });
  sheet.preview = std::make_unique<vespra::image_buffer>();
  // preview_pixels takes only a size, while draw_preview is also passed face and style; fresh
  // pages keep an earlier test's choices out.
  sheet.pages = settings_sheet::make_pages();
  // Growing from 20 to 90 and then shrinking to 30 catches a buffer kept from the size before.
  for (int side : {20, 90, 30}) {
    SCOPED_TRACE(side);
    const std::uint32_t* p = sheet.preview_pixels(side, side);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[side * side - 1] & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(sheet.preview->width(), side);
  }
  sheet.preview.reset();
  sheet.document = nullptr;
}

// Plays the running application: profile holds its current settings and calls records what it is
// told to do, in order. set_image_count, set_log_level and load_profile leave no entry, so the
// rows say nothing about them.
struct recording_target : vespra::settings_target {
  xml profile = defaults();
  bool full = false;
  std::vector<std::string> calls;
  void load_profile(const xml& d) override { profile = d; }
  std::int32_t integer(std::string_view n) const override { return profile.values.at(shared_string(n)).to_integer(); }
  shared_string text(std::string_view n) const override { return profile.values.at(shared_string(n)).to_string(); }
  void set_image_count(std::int32_t) override {}
  bool is_full_screen() const override { return full; }
  void fullscreen(bool on) override { calls.push_back(on ? "fullscreen 1" : "fullscreen 0"); }
  void invalidate_screen() override { calls.push_back("invalidate"); }
  void create_log_window() override { calls.push_back("log open"); }
  void close_log_window() override { calls.push_back("log close"); }
  void set_log_level(std::int32_t) override {}
  void open_cd_device(const std::string& p) override { calls.push_back("cd " + p); }
  void reapply_cd_audio_info() override { calls.push_back("cd info"); }
};

TEST(ApplySettings, ActsOnlyOnWhatChanged) {
  struct row {
    const char* what;
    std::function<void(xml&)> edit;
    std::vector<std::string> calls;
  };
  const std::vector<row> rows = {
      {"nothing", [](xml&) {}, {}},
      {"log window", [](xml& d) { d.values["log_mode"] = script_value::from_integer(2); }, {"log open"}},
      {"drive",
       [](xml& d) { d.values["cd_drive"] = script_value::from_string("/dev/sr1"); },
       {"cd /dev/sr1", "cd info"}},
      {"full screen",
       [](xml& d) { d.values["full_screen"] = script_value::from_boolean(true); },
       {"fullscreen 1", "invalidate"}},
  };
  // A fresh target for each row, because load_profile replaces the profile that the next
  // comparison would start from.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    recording_target t;
    xml d = defaults();
    r.edit(d);
    vespra::apply_settings(d, t);
    // Comparing whole lists also checks the order, such as opening the drive before the CD info is
    // applied again, and that nothing extra was recorded.
    EXPECT_EQ(t.calls, r.calls);
  }
  recording_target t;
  t.profile.values["log_mode"] = script_value::from_integer(2);
  vespra::apply_settings(defaults(), t);
  EXPECT_EQ(t.calls, std::vector<std::string>{"log close"});
}

}  // namespace
