/*
 * Checks how command-line options become the scripted input of a headless_ui, and how the end of a
 * run reports what did not match. Parsing fills queues of picks and answers and returns an empty
 * string or the reason for refusal. Boxes and pickers then draw on those queues, and
 * finish_headless_run turns the state left in the ui into error lines and an exit status.
 */
#include "platform/headless_run_options.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using args = std::vector<std::string_view>;

// Repeated options append in command-line order, even with others between them, so the first box
// gets "no" and the second "cancel". The --always value is kept apart from the queue.
TEST(HeadlessRunOptions, FillTheQueuesOfTheUi) {
  platform::headless_ui ui;
  const args a = {"--input",  "in.pak", "--output", "out",    "--answer", "no",
                  "--answer", "cancel", "--input",  "second", "--always", "yes"};
  EXPECT_EQ(platform::parse_headless_run_options(a, ui), "");
  EXPECT_EQ(ui.input_picks, (std::deque<std::string>{"in.pak", "second"}));
  EXPECT_EQ(ui.output_picks, (std::deque<std::string>{"out"}));
  EXPECT_EQ(ui.answers, (std::deque<int>{platform::id_no, platform::id_cancel}));
  EXPECT_EQ(ui.always, platform::id_yes);
}

// Each row breaks one rule: a missing value, an unknown answer word, an --always other than yes or
// no, and an unknown option. The returned text names the option concerned.
TEST(HeadlessRunOptions, WrongCommandLinesSayWhy) {
  struct row {
    args a;
    const char* why;
  };
  const row rows[] = {
      {{"--input"}, "--input には値が要ります"},
      {{"--answer", "maybe"}, "--answer には yes, no, ok, cancel のどれかを指定します"},
      {{"--always", "ok"}, "--always には yes か no を指定します"},
      {{"--certificate", "c.crt"}, "知らないオプションです: --certificate"},
  };
  for (const row& r : rows) {
    platform::headless_ui ui;
    EXPECT_EQ(platform::parse_headless_run_options(r.a, ui), r.why);
  }
}

TEST(HeadlessRunOptions, OwnOptionsComeFirst) {
  platform::headless_ui ui;
  std::vector<std::string> taken;
  // The callback claims an option by returning true. A claimed --input never reaches input_picks,
  // although the parser knows that option itself, while --output is declined here and falls
  // through to the normal queue.
  auto own = [&](std::string_view opt, std::string_view value) {
    const bool mine = opt == "--input" || opt == "--key";
    if (mine) taken.push_back(std::string(opt) + "=" + std::string(value));
    return mine;
  };
  const args a = {"--input", "a", "--key", "k", "--output", "o"};
  EXPECT_EQ(platform::parse_headless_run_options(a, ui, own), "");
  EXPECT_EQ(taken, (std::vector<std::string>{"--input=a", "--key=k"}));
  EXPECT_TRUE(ui.input_picks.empty());
  EXPECT_EQ(ui.output_picks, (std::deque<std::string>{"o"}));
}

// In the second row a yes/no box draws "ok", which does not fit, so the status becomes 2 in place
// of the command's 1, and the untouched "no" is named as left over. Leftovers alone keep the
// command's status, as the third and last rows show with 1 and 0.
TEST(HeadlessRunOptions, TheRunEndsWithTwoAfterAMisfitAndNamesLeftoverAnswers) {
  struct row {
    std::deque<int> answers;
    unsigned buttons;
    int command_status, status;
    std::string err;
  };
  const row rows[] = {
      {{platform::id_yes}, platform::mb_yesno, 0, 0, ""},
      {{platform::id_ok, platform::id_no},
       platform::mb_yesno,
       1,
       2,
       "qt: --answer ok はこのボックスに合いません: q\nqt: どのボックスも受け取らなかった回答: --answer no\n"},
      {{platform::id_cancel, platform::id_ok},
       platform::mb_okcancel,
       1,
       1,
       "qt: どのボックスも受け取らなかった回答: --answer ok\n"},
      {{platform::id_yes}, platform::mb_ok, 0, 0, "qt: どのボックスも受け取らなかった回答: --answer yes\n"},
  };
  for (const row& r : rows) {
    platform::headless_ui ui;
    ui.answers = r.answers;
    // The returned answer does not matter here; the call is made for what it takes from the queue
    // and records in the ui.
    ui.message_box("q", "c", r.buttons);
    std::ostringstream err;
    EXPECT_EQ(platform::finish_headless_run(ui, r.command_status, err, "qt"), r.status);
    EXPECT_EQ(err.str(), r.err);
  }
}

// A pick the command line did not give (or gave empty) is a cancel, and the run
// names the option that would have answered it, once for each such pick.
TEST(HeadlessRunOptions, APickNotGivenIsNamedByItsOption) {
  platform::headless_ui ui;
  // Option names go with input picks by position, and the last name serves any picks beyond the
  // list. The empty second pick and the missing third one are therefore both reported as
  // --certificate.
  ui.input_options = {"--input", "--certificate"};
  ui.input_picks = {"in.pak", ""};
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::filesystem::path("in.pak"));
  // Output picks have their own queue and option, so this miss does not shift the position of the
  // input picks.
  EXPECT_EQ(ui.pick_folder("t", "/", platform::pick_role::output), std::nullopt);
  EXPECT_EQ(ui.pick_file("t", "ok", {}), std::nullopt);
  EXPECT_EQ(ui.pick_from_list("t", {"a"}), std::nullopt);
  EXPECT_EQ(ui.unanswered, (std::vector<std::string>{"--output", "--certificate", "--certificate"}));
  std::ostringstream err;
  // Unanswered picks add lines but leave the command's status of 1 alone.
  EXPECT_EQ(platform::finish_headless_run(ui, 1, err, "wp"), 1);
  EXPECT_EQ(err.str(),
            "wp: --output が指定されていません\nwp: --certificate が指定されていません\n"
            "wp: --certificate が指定されていません\n");

  // The defaults: each queue's own option; a pick that got its path names nothing.
  platform::headless_ui plain;
  plain.output_picks = {"out"};
  EXPECT_EQ(plain.pick_folder("t", "/", platform::pick_role::input), std::nullopt);
  EXPECT_EQ(plain.pick_folder("t", "/", platform::pick_role::output), std::filesystem::path("out"));
  EXPECT_EQ(plain.unanswered, (std::vector<std::string>{"--input"}));
}

}  // namespace
