/*
 * Checks the user interface that stands in for dialogs when no one is at the screen. Message boxes
 * are printed as single escaped lines and recorded unescaped, questions are answered from a queue
 * or a standing answer, and picks come from queues of paths. Whenever no fitting answer exists,
 * the result is the one that stops: no or cancel. The last tests cover helpers for real dialogs:
 * button labels, icons and file filter text.
 */
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using platform::headless_ui;

TEST(HeadlessUi, PrintsBoxesWithEscapedLineBreaks) {
  std::ostringstream out;
  headless_ui ui(&out);
  // The flags carry only an icon and no button choice, which makes this a box with a single OK.
  EXPECT_EQ(ui.message_box("一行目\n二行目", "Quillmarch Tern", platform::mb_iconinformation), platform::id_ok);
  EXPECT_EQ(out.str(), "[Quillmarch Tern] 一行目\\n二行目\n");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "一行目\n二行目");
}

// Outside text in a box (a user's file name, a game's caption) never drives the
// terminal: its line breaks print as "\n" as always, its other controls as \xNN.
TEST(HeadlessUi, PrintsEveryOtherControlEscaped) {
  std::ostringstream out;
  headless_ui ui(&out);
  // The literal is split after \x9b because a hex escape takes as many hex digits as follow and
  // would swallow the "1". The bytes 0xC2 0x9B are the UTF-8 form of the control U+009B, so
  // escaping only single bytes below 0x20 would miss it.
  const std::string text =
      "in\x1b]0;PWNED\x07.pak: 開けません\r\n\tb\x7f\xc2\x9b"
      "1m";
  ui.message_box(text, "cap\x1b[2J", platform::mb_iconwarning);
  // The pair \r\n prints as one \n, the tab as \x09, and the two-byte control byte by byte, while
  // the Japanese text passes through unchanged.
  EXPECT_EQ(out.str(), "[cap\\x1b[2J] in\\x1b]0;PWNED\\x07.pak: 開けません\\n\\x09b\\x7f\\xc2\\x9b1m\n");
  // The record keeps the text as the program gave it.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, text);
  // A backslash already in the text is not doubled, so a printed \n may be a real break or those
  // two characters; the record in boxes tells them apart.
  EXPECT_EQ(headless_ui::one_line("a\\nb"), "a\\nb");
}

// One queued "yes" serves the first question. With the queue empty, the next two stop with no and
// cancel. A standing "yes" then answers both kinds of box, and on an OK/Cancel box it counts as
// OK.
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

TEST(HeadlessUi, AnswersFitTheirBox) {
  using platform::headless_ui;
  struct row {
    unsigned buttons;
    int answer;
    bool fits;
  };
  const row rows[] = {
      {platform::mb_yesno, platform::id_yes, true},
      {platform::mb_yesno, platform::id_no, true},
      {platform::mb_yesno, platform::id_ok, false},
      {platform::mb_yesno, platform::id_cancel, false},
      {platform::mb_okcancel, platform::id_ok, true},
      {platform::mb_okcancel, platform::id_cancel, true},
      {platform::mb_okcancel, platform::id_yes, false},
      {platform::mb_okcancel, platform::id_no, false},
      {platform::mb_yesnocancel, platform::id_cancel, true},
      {platform::mb_yesnocancel, platform::id_ok, false},
      {platform::mb_ok, platform::id_ok, false},
  };
  for (const row& r : rows) {
    // The icon bit is added to show that fitting looks at the button choice alone.
    EXPECT_EQ(headless_ui::answer_fits(r.answer, r.buttons | platform::mb_iconquestion), r.fits)
        << platform::answer_name(r.answer) << " on buttons " << r.buttons;
    headless_ui ui;
    ui.answers = {r.answer};
    // The stopping answer is cancel only for OK/Cancel; a Yes/No/Cancel box stops with no,
    // although it has a cancel button.
    const int stop = r.buttons == platform::mb_okcancel ? platform::id_cancel : platform::id_no;
    const int got = ui.message_box("q", "c", r.buttons);
    // A box with only OK asks nothing, so the answer stays queued for a later question and no
    // misfit is noted, even though answer_fits says false.
    if (r.buttons == platform::mb_ok) {
      EXPECT_EQ(got, platform::id_ok);
      EXPECT_EQ(ui.answers.size(), 1u) << "a box with only OK takes no answer";
      EXPECT_TRUE(ui.misfit.empty());
    } else {
      EXPECT_EQ(got, r.fits ? r.answer : stop);
      EXPECT_TRUE(ui.answers.empty());
      EXPECT_EQ(ui.misfit.empty(), r.fits);
    }
  }
}

// The first question draws "ok", which a yes/no box cannot take, and from then on the ui answers
// no or cancel. The queued "yes" is left in place and the standing "yes" is ignored, because
// answers out of step with their questions could confirm the wrong one. The printed reason differs
// between the question that failed and those after it.
TEST(HeadlessUi, AnAnswerThatDoesNotFitStopsThisAndEveryLaterQuestion) {
  std::ostringstream out;
  headless_ui ui(&out);
  ui.answers = {platform::id_ok, platform::id_yes};
  ui.always = platform::id_yes;
  EXPECT_EQ(ui.message_box("上書き？\n本当に", "c", platform::mb_yesno), platform::id_no);
  EXPECT_EQ(ui.misfit, "--answer ok はこのボックスに合いません: 上書き？\\n本当に");
  EXPECT_EQ(ui.message_box("next", "c", platform::mb_yesno), platform::id_no);
  EXPECT_EQ(ui.message_box("next", "c", platform::mb_okcancel), platform::id_cancel);
  EXPECT_EQ(ui.answers.size(), 1u) << "later questions take nothing from the queue";
  EXPECT_EQ(out.str(),
            "[c] 上書き？\\n本当に -> no（--answer がこのボックスに合わないため、ここで止めます）\n"
            "[c] next -> no（合わない回答があったため、ここで止めます）\n"
            "[c] next -> cancel（合わない回答があったため、ここで止めます）\n");
}

// Each question prints the answer it got and the reason for stopping; the box with only OK prints
// no answer at all.
TEST(HeadlessUi, AQuestionWithoutAnAnswerStopsAndSaysWhy) {
  std::ostringstream out;
  headless_ui ui(&out);
  EXPECT_EQ(ui.message_box("上書き？", "c", platform::mb_yesno), platform::id_no);
  EXPECT_EQ(ui.message_box("続ける？", "c", platform::mb_okcancel), platform::id_cancel);
  EXPECT_EQ(ui.message_box("完了", "c", platform::mb_ok), platform::id_ok);
  EXPECT_EQ(out.str(),
            "[c] 上書き？ -> no（回答がないため、ここで止めます）\n"
            "[c] 続ける？ -> cancel（回答がないため、ここで止めます）\n"
            "[c] 完了\n");
}

// The About box has only OK: printed and recorded as any such box, taking no answer.
TEST(HeadlessUi, TheAboutBoxPrintsAsABoxWithOnlyOk) {
  std::ostringstream out;
  headless_ui ui(&out);
  ui.answers = {platform::id_yes};
  EXPECT_TRUE(ui.show_about("Quillmarch Tern"));
  EXPECT_EQ(out.str(), "[バージョン情報] Quillmarch Tern\n");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "バージョン情報");
  EXPECT_EQ(ui.boxes[0].flags, unsigned(platform::mb_ok));
  EXPECT_EQ(ui.answers.size(), 1u);
}

TEST(HeadlessUi, MissingOrEmptyPickIsCancel) {
  headless_ui ui;
  // The empty string uses up its place in the queue and counts as a cancel, so the second pick
  // fails on it and the third on an empty queue.
  ui.input_picks = {"/tmp/a.pak", ""};
  ui.output_picks = {"/tmp/out"};
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::filesystem::path("/tmp/a.pak"));
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::nullopt);
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::nullopt);
  // Called without a role, pick_folder draws from the output queue.
  EXPECT_EQ(ui.pick_folder("t", "/"), std::filesystem::path("/tmp/out"));
  EXPECT_EQ(ui.pick_folder("t", "/"), std::nullopt);
}

// Buttons are compared in order, each label with the answer it gives. The flags combine a button
// choice and an icon, and each must be read without disturbing the other.
TEST(Boxes, ButtonsReadTheSystemsLabelsAndIconsFollowTheFlags) {
  struct row {
    unsigned flags;
    std::vector<std::string_view> labels;
    std::vector<int> answers;
    platform::box_icon icon;
  };
  using enum platform::box_icon;
  const row rows[] = {
      {platform::mb_ok, {"OK"}, {platform::id_ok}, none},
      {platform::mb_ok | platform::mb_iconinformation, {"OK"}, {platform::id_ok}, information},
      {platform::mb_okcancel | platform::mb_iconwarning,
       {"OK", "キャンセル"},
       {platform::id_ok, platform::id_cancel},
       warning},
      {platform::mb_yesno | platform::mb_iconquestion,
       {"はい", "いいえ"},
       {platform::id_yes, platform::id_no},
       question},
      {platform::mb_yesnocancel | platform::mb_iconerror,
       {"はい", "いいえ", "キャンセル"},
       {platform::id_yes, platform::id_no, platform::id_cancel},
       error},
  };
  for (const row& r : rows) {
    std::vector<std::string_view> labels;
    std::vector<int> answers;
    for (const auto& b : platform::box_buttons(r.flags)) {
      labels.push_back(b.label);
      answers.push_back(b.answer);
    }
    EXPECT_EQ(labels, r.labels) << r.flags;
    EXPECT_EQ(answers, r.answers) << r.flags;
    EXPECT_EQ(platform::icon_of(r.flags), r.icon) << r.flags;
  }
}

TEST(FilterText, PairsAndStarDotStar) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NULs inside the literal; a conversion from const char* would stop at
  // the first one. Descriptions and patterns alternate, each ended by a NUL, and an empty entry
  // closes the list.
  auto f = platform::parse_filter_text("GIFT GameData\0*.pak\0\0"sv);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].description, "GIFT GameData");
  EXPECT_EQ(f[0].pattern, "*.pak");
  // On Windows *.* also matches names without a dot, which a plain wildcard match would leave out,
  // so it becomes "*", also inside a list separated by semicolons.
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
