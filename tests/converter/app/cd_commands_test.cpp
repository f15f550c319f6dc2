// The audio CD commands through the standard table, headless, on the fake drive.
#include "converter/app/command_table.h"
#include "converter/app/menu_data.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::headless_ui;
using qm::command_result;
using test_support::cd_disc;
using test_support::cd_wave;
using test_support::fake_drive_scope;

struct ui_scope {
  explicit ui_scope(headless_ui& ui) { platform::set_current_ui(&ui); }
  ~ui_scope() { platform::set_current_ui(nullptr); }
};

std::vector<std::string> box_texts(const headless_ui& ui) {
  std::vector<std::string> out;
  for (const auto& b : ui.boxes) out.push_back(b.text);
  return out;
}

// Audio tracks 2..`last` of 10 sectors each: track t starts at 150 + 10 (t - 2).
cd_disc soundtrack_disc(int last) { return test_support::audio_disc(last - 1, 10); }
std::int32_t start_of(int track) { return 150 + 10 * (track - 2); }

const std::string vespra_notice = "｢ヴェスプラ…｣のCD-ROMをドライブに入れて｢OK｣を押してください";
const std::string yukitoke_notice = "｢雪のとける頃に…｣のCD-ROMをドライブに入れて｢OK｣を押してください";

struct one_song_case {
  int id;
  std::string file;
  int track;
  std::string notice;
};

class SoundtrackOneSong : public ::testing::TestWithParam<one_song_case> {};

TEST_P(SoundtrackOneSong, NamedBySongTitle) {
  const one_song_case& c = GetParam();
  const fs::path dir = test_support::scratch_dir("cd-commands");
  fake_drive_scope fake(soundtrack_disc(20));
  headless_ui ui;
  ui_scope current(ui);
  ui.output_picks = {(dir / "out").string()};
  EXPECT_EQ(qm::run_command(c.id, ui), command_result::success);
  EXPECT_EQ(test_support::names_in(dir / "out"), std::vector<std::string>{c.file});
  EXPECT_TRUE(test_support::read_file(dir / "out" / c.file) == cd_wave(start_of(c.track), 10));
  EXPECT_EQ(box_texts(ui), (std::vector<std::string>{c.notice, "読み込み開始します", "処理を完了しました"}));
  EXPECT_EQ(ui.pick_titles, std::vector<std::string>{"保存先の指定"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundtrackOneSong,
                         ::testing::Values(one_song_case{40147, "夕暮れの帰り道.wav", 10, vespra_notice},
                                           one_song_case{40139, "序曲 ～はじまりの朝～.wav", 2, vespra_notice},
                                           one_song_case{40157, "エンディング ～ヴェスプラ～.wav", 20, vespra_notice},
                                           one_song_case{40181, "家路を急ぐ人々.wav", 10, yukitoke_notice},
                                           one_song_case{40187, "Day Break(Full Ver).wav", 16, yukitoke_notice}),
                         [](const auto& info) { return std::to_string(info.param.id); });

TEST(SoundtrackAllSongs, NineteenFilesByTheMenuLabels) {
  const fs::path dir = test_support::scratch_dir("cd-commands");
  fake_drive_scope fake(soundtrack_disc(20));
  headless_ui ui;
  ui_scope current(ui);
  ui.output_picks = {(dir / "out").string()};
  EXPECT_EQ(qm::run_command(40132, ui), command_result::success);
  const auto names = test_support::names_in(dir / "out");
  EXPECT_EQ(names.size(), 19u);
  for (int track = 2; track <= 20; ++track) {
    const fs::path file = dir / "out" / (std::string(qm::menu_label(track + 40137)) + ".wav");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(test_support::read_file(file) == cd_wave(start_of(track), 10)) << file;
  }
}

TEST(SoundtrackAllSongs, StopsAtADataTrack) {
  const fs::path dir = test_support::scratch_dir("cd-commands");
  cd_disc disc = soundtrack_disc(16);
  for (auto& t : disc.tracks)
    if (t.number == 9) t.control = 0x14;
  fake_drive_scope fake(disc);
  headless_ui ui;
  ui_scope current(ui);
  ui.output_picks = {(dir / "out").string()};
  EXPECT_EQ(qm::run_command(40169, ui), command_result::ended);
  EXPECT_EQ(test_support::names_in(dir / "out").size(), 7u);
  for (int track = 2; track <= 8; ++track)
    EXPECT_TRUE(fs::exists(dir / "out" / (std::string(qm::menu_label(track + 40171)) + ".wav"))) << track;
  EXPECT_EQ(box_texts(ui), (std::vector<std::string>{yukitoke_notice, "読み込み開始します",
                                                     "指定のデータは音楽データではありません"}));
}

TEST(SoundtrackAllSongs, NoDeviceWritesNothing) {
  const fs::path dir = test_support::scratch_dir("cd-commands");
  fake_drive_scope fake(std::string("leadout 10\n"));
  headless_ui ui;
  ui_scope current(ui);
  ui.output_picks = {(dir / "out").string()};
  EXPECT_EQ(qm::run_command(40169, ui), command_result::ended);
  EXPECT_TRUE(test_support::names_in(dir / "out").empty());
  EXPECT_EQ(box_texts(ui), (std::vector<std::string>{yukitoke_notice, "読み込み開始します", "CD未検出です"}));
}

TEST(CdDaExtraction, DriveTextAndCancelledPick) {
  cd_disc disc = test_support::small_disc();
  disc.drives = 2;
  fake_drive_scope fake(disc);
  headless_ui ui;
  EXPECT_EQ(qm::run_command(40131, ui), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[0].text, "CDROMドライブは、[ /dev/sr0 /dev/sr1 ]です");
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
  EXPECT_EQ(ui.boxes[1].caption, "QuillmarchTern");
  EXPECT_EQ(ui.boxes[2].text, "ターゲッティング不可");
  EXPECT_EQ(ui.pick_titles, std::vector<std::string>{"ターゲットドライブを選択"});
}

TEST(CdDaExtraction, SecondDriveByItsPath) {
  const fs::path dir = test_support::scratch_dir("cd-commands");
  cd_disc disc = test_support::small_disc();
  disc.drives = 2;
  fake_drive_scope fake(disc);
  headless_ui ui;
  ui.input_picks = {"/dev/sr1"};
  ui.output_picks = {(dir / "out").string()};
  ui.answers = {platform::id_no};
  EXPECT_EQ(qm::run_command(40131, ui), command_result::success);
  EXPECT_EQ(test_support::names_in(dir / "out"),
            (std::vector<std::string>{"Track02.wav", "Track03.wav", "Track04.wav"}));
  EXPECT_EQ(ui.pick_titles, (std::vector<std::string>{"ターゲットドライブを選択", "保存先の指定"}));
  EXPECT_EQ(ui.boxes.back().text, "処理を完了しました");
}

}  // namespace
