/*
 * Checks what the pickers ask of the ui and what they make of its answer. The headless ui hands
 * out queued paths and records the titles and filters it was shown, so each test queues answers,
 * calls a picker, then reads both the result and the record. A cancelled pick comes back as an
 * empty optional. The last test covers the pattern rewriting that makes filters ignore case.
 */
#include "converter/app/pickers.h"

#include "platform/headless_ui.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// Description and pattern, each closed by a NUL, with one more NUL ending the list. The sv suffix
// keeps the inner NULs in the view.
constexpr auto k_gift_filter = "GIFT GameData\0*.pak\0\0"sv;

TEST(Pickers, InputFileTakesTheQueuedAnswer) {
  platform::headless_ui ui;
  ui.input_picks.push_back("/data/game.pak");
  auto picked = qm::pick_input_file(ui, k_gift_filter);
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, "/data/game.pak");
  ASSERT_EQ(ui.pick_titles.size(), 1u);
  EXPECT_EQ(ui.pick_titles[0], "抽出対象ファイルの指定");
  ASSERT_EQ(ui.pick_filters.size(), 1u);
  ASSERT_EQ(ui.pick_filters[0].size(), 1u);
  EXPECT_EQ(ui.pick_filters[0][0].description, "GIFT GameData");
  EXPECT_EQ(ui.pick_filters[0][0].pattern, "*.pak");
}

TEST(Pickers, MissingOrEmptyAnswerIsACancel) {
  // An empty queue and a queued empty string are two ways to cancel, and both must give no value
  // for files and folders alike.
  for (bool queue_empty_answer : {false, true}) {
    platform::headless_ui ui;
    if (queue_empty_answer) {
      ui.input_picks.push_back("");
      ui.output_picks.push_back("");
    }
    EXPECT_FALSE(qm::pick_input_file(ui, k_gift_filter)) << queue_empty_answer;
    EXPECT_FALSE(qm::pick_output_folder(ui, "展開後の保存先を指定")) << queue_empty_answer;
  }
}

TEST(Pickers, CompressorTitleAndAnyFileFilter) {
  platform::headless_ui ui;
  ui.input_picks.push_back("/x/any");
  // A filter cut before its closing NULs still ends; "*.*" is every file.
  auto picked = qm::pick_input_file(ui, "All\0*.*"sv, qm::compressor_picker_texts);
  ASSERT_TRUE(picked);
  EXPECT_EQ(ui.pick_titles.at(0), "対象ファイルの指定");
  ASSERT_EQ(ui.pick_filters.at(0).size(), 1u);
  // Taken literally as a glob, *.* would demand a dot and miss a name such as "any", the one
  // picked here.
  EXPECT_EQ(ui.pick_filters[0][0].pattern, "*");
}

TEST(Pickers, FolderPicksUseTheirRolesQueue) {
  platform::headless_ui ui;
  ui.input_picks.push_back("/in");
  ui.output_picks.push_back("/out");
  // The output is asked for first although the input was queued first, so a single shared queue
  // would hand back the wrong paths. Without a role argument the pick counts as output.
  auto out = qm::pick_output_folder(ui, "保存先の指定");
  auto in = qm::pick_output_folder(ui, "変換対象ﾌｧｲﾙのある場所", platform::pick_role::input);
  ASSERT_TRUE(out && in);
  EXPECT_EQ(*out, "/out");
  EXPECT_EQ(*in, "/in");
  EXPECT_EQ(ui.pick_titles, (std::vector<std::string>{"保存先の指定", "変換対象ﾌｧｲﾙのある場所"}));
}

// The real ui's folder browser gets the start folder; record what it is asked.
class start_recorder : public platform::headless_ui {
 public:
  std::filesystem::path start;
  std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& s,
                                                   platform::pick_role role) override {
    start = s;
    // Passes the call on to the base class, so the queued answer is still returned.
    return headless_ui::pick_folder(title, s, role);
  }
};

TEST(Pickers, FolderBrowserStartsInTheHomeFolder) {
  start_recorder ui;
  ui.output_picks.push_back("/out");
  ASSERT_TRUE(qm::pick_output_folder(ui, "t"));
  const char* home = std::getenv("HOME");
  // With HOME unset or empty there is no folder to compare with, and just the check for an
  // absolute path remains.
  if (home && *home) {
    EXPECT_EQ(ui.start, std::filesystem::path(home));
  }
  EXPECT_TRUE(ui.start.is_absolute());
}

// Each ASCII letter becomes a class of its lower and upper case, in that order whatever the input
// case, so P gives [pP]. Digits, punctuation, the separating semicolon and non-ASCII characters
// pass through unchanged.
TEST(Pickers, PatternsMatchAnyCase) {
  struct row {
    const char* in;
    const char* out;
  } rows[] = {
      {"*.pak", "*.[pP][aA][kK]"},
      {"*", "*"},
      {"*.bmp;*.PNG", "*.[bB][mM][pP];*.[pP][nN][gG]"},
      {"data_01.*", "[dD][aA][tT][aA]_01.*"},
      {"*.表", "*.表"},
  };
  for (const auto& r : rows) EXPECT_EQ(platform::any_case_pattern(r.in), r.out);
}

}  // namespace
