// The carvers' command rows, run through the common body with the headless ui.
#include "../extractors/carver_test_util.h"
#include "converter/app/command_table.h"
#include "converter/extractors/signature_carvers.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace carver_test;
using namespace test_support;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- Through the dispatch -------------------------------------------------------

qm::command_result run(int id, platform::headless_ui& ui, const fs::path& input, const fs::path& output) {
  return test_support::run_with_picks(ui, id, input, output);
}

TEST(CarverCommands, AutomaticAnalysisFindsTheKeyAndReportsOnce) {
  const fs::path dir = scratch_dir();
  const package p = build_package({jpeg_member(4000, 1), jpeg_member(900, 2)}, {123, 77});
  byte_writer w;
  w.bytes(p.data).xor_with(0x5A);
  write_file(dir / "cg.pak", w.data());
  fs::create_directories(dir / "out");
  platform::headless_ui ui;
  ASSERT_EQ(run(198, ui, dir / "cg.pak", dir / "out"), qm::command_result::success);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_EQ(ui.boxes[0].text,
            "GLOBALモードでは、パッケージファイルに対してゲームタイトル・アーカイブ形式等に依存しない抽出が可能です。\n"
            "自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
            "通常の抽出と比べ、最大で300倍の時間がかかります。(通常は数倍程度です)");
  EXPECT_EQ(ui.boxes[1].text, "処理を完了しました");
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("cg_00000.jpg", "cg_00001.jpg"));
  EXPECT_EQ(file_bytes_of(dir / "out/cg_00001.jpg"), slice(p.data, p.offsets[1], p.data.size()));
}

TEST(CarverCommands, AutomaticAnalysisWithoutAnyHitSaysSoAndFails) {
  const fs::path dir = scratch_dir();
  write_file(dir / "junk.pak", quiet_bytes(10000));
  fs::create_directories(dir / "out");
  platform::headless_ui ui;
  EXPECT_EQ(run(193, ui, dir / "junk.pak", dir / "out"), qm::command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 2u);  // the notice, then what the search found
  EXPECT_EQ(ui.boxes[1].text, "データが見つかりませんでした");
  EXPECT_THAT(names_in(dir / "out"), IsEmpty());
}

// Packages holding nothing a carver keeps: every carving command says so
// instead of reporting completion, the run fails, and nothing is written.
TEST(CarverCommands, SearchesThatFindNothingSaySoAndFail) {
  const fs::path dir = scratch_dir();
  bytes quiet = quiet_bytes(10000);
  write_file(dir / "cs_vo.dat", quiet);
  // A vendor text no stream follows: the Ogg carvers find it and decode nothing.
  bytes vendor = quiet;
  std::copy_n("Xiph.Org", 8, vendor.begin() + 3000);
  write_file(dir / "vendor.dat", vendor);
  // A "JFIF" whose piece is too small to be kept.
  bytes stray = quiet_bytes(600);
  std::copy_n("JFIF", 4, stray.begin() + 100);
  write_file(dir / "stray.dat", stray);
  const struct {
    int id;
    const char* input;
  } cases[] = {{194, "cs_vo.dat"},   {196, "cs_vo.dat"},   {197, "cs_vo.dat"},   {201, "cs_vo.dat"},
               {40117, "cs_vo.dat"}, {40118, "cs_vo.dat"}, {40022, "cs_vo.dat"}, {40022, "stray.dat"},
               {224, "cs_vo.dat"},   {226, "cs_vo.dat"},   {224, "vendor.dat"},  {226, "vendor.dat"},
               {193, "cs_vo.dat"},   {195, "cs_vo.dat"},   {198, "cs_vo.dat"},   {223, "cs_vo.dat"},
               {225, "vendor.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.input);
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    platform::headless_ui ui;
    ui.always = platform::id_yes;
    EXPECT_EQ(run(c.id, ui, dir / c.input, out), qm::command_result::ended);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(platform::headless_ui::box_line(ui.boxes.back().caption, ui.boxes.back().text),
              "[QuillmarchTern] データが見つかりませんでした");
    for (const auto& b : ui.boxes) EXPECT_NE(b.text, "処理を完了しました");
    EXPECT_THAT(names_in(out), IsEmpty());
  }
}

TEST(CarverCommands, PlainCommandsPickWithTheirFiltersAndReport) {
  struct c {
    int id;
    std::string filter;
  } cases[] = {{194, std::string("All PCM Data\0*.*\0\0", 18)},
               {196, std::string("All JPG Data\0*.*\0\0", 18)},
               {197, std::string("All PNG Data\0*.*\0\0", 18)},
               {201, std::string("BIND-BIN Package\0*.bin\0\0", 24)},
               {40117, std::string("CsPack2 WAVEDATA\0cs_v*.dat\0\0", 28)},
               {40118, std::string("CsPack2 CG-DATA\0cs_hg2.dat\0\0", 28)},
               {40022, std::string("Tactics Archive\0*.*\0\0", 21)},
               {224, std::string("All Ogg Data\0*.*\0\0", 18)},
               {223, std::string("MagicalTail GameData\0*.bin\0\0", 28)}};
  const auto& table = qm::standard_command_table();
  for (const auto& k : cases) {
    const qm::command_row* row = table.find(k.id);
    ASSERT_NE(row, nullptr) << k.id;
    EXPECT_EQ(row->filter, k.filter) << k.id;
  }
  for (int id : {194, 196, 197, 201, 40117, 40118, 40022, 223, 225})
    EXPECT_EQ(table.find(id)->repeat, qm::repeat_rule::once) << id;
  for (int id : {193, 195, 198}) EXPECT_EQ(table.find(id)->repeat, qm::repeat_rule::trial_keys) << id;
  for (int id : {224, 226}) EXPECT_EQ(table.find(id)->repeat, qm::repeat_rule::unchanged_255) << id;
  EXPECT_EQ(table.find(194)->output_title, "展開後の保存先を指定");
  EXPECT_EQ(table.find(223)->output_title, "展開後の保存先を指定(空き領域が1900MB必要です)");
  EXPECT_EQ(table.find(225)->output_title, "展開後の保存先を指定(空き領域が500MB必要です)");

  const fs::path dir = scratch_dir();
  const package p = build_package({png_member(3000)}, {0});
  write_file(dir / "pic.dat", p.data);
  platform::headless_ui ui;
  ASSERT_EQ(run(197, ui, dir / "pic.dat", dir), qm::command_result::success);
  EXPECT_EQ(file_bytes_of(dir / "pic_00000.png"), p.data);
  EXPECT_EQ(ui.boxes.front().text,
            "GLOBALモードでは、パッケージファイルに対してゲームタイトル・アーカイブ形式等に依存しない抽出が可能です。");
}

TEST(CarverCommands, CsPack2ImagesShowTheWarningBeforeThePicks) {
  const fs::path dir = scratch_dir();
  write_file(dir / "cs_hg2.dat", hg2_member(100));
  platform::headless_ui ui;
  ASSERT_EQ(run(40118, ui, dir / "cs_hg2.dat", dir / "out"), qm::command_result::success);
  ASSERT_EQ(ui.boxes.size(), 3u);
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_EQ(ui.boxes[0].text,
            "現バージョンでは展開時の容量の関係で、パッケージの展開時にBMPへの自動変換を行いません。\n"
            "全ての画像をBMP形式へ変換した場合、元の10倍以上(7GB程度)の領域を必要とします。\n");
  EXPECT_TRUE(fs::exists(dir / "out/0～100/Yui_CG-No_00000.hg2"));
}

TEST(CarverCommands, TacticsRunsWithItsPrefix) {
  const fs::path dir = scratch_dir();
  const bytes b0 = bmp_member(40, 40, 1), b1 = bmp_member(2, 2, 2);
  write_file(dir / "data.pak", cat({b0, b1}));
  platform::headless_ui ui;
  ASSERT_EQ(run(40022, ui, dir / "data.pak", dir / "new/out"), qm::command_result::success);
  EXPECT_THAT(names_in(dir / "new/out"), ElementsAre("CG000.bmp"));
}

TEST(CarverCommands, OggItemsShowTheirNoticeAndDecodeEveryStream) {
  const fs::path dir = scratch_dir();
  auto stream = [](int serial) { return as_bytes(encode_vorbis(test_tone(3000, 2, 44100), {.serial = serial})); };
  write_file(dir / "bgm.dat", build_package({stream(1), stream(2)}, {1000, 3000}, 500).data);
  for (int id : {224, 226}) {
    const fs::path out = dir / std::to_string(id);
    fs::create_directories(out);
    platform::headless_ui ui;
    ASSERT_EQ(run(id, ui, dir / "bgm.dat", out), qm::command_result::success) << id;
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_EQ(
        ui.boxes[0].text,
        std::string(
            "GLOBALモードでは、パッケージファイルに対してゲームタイトル・アーカイブ形式等に依存しない抽出が可能です。\n"
            "自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
            "アーカイブ情報の存在しないパッケージに対しても自動解析を実施し、高確率で抽出可能です。\n"
            "このモードはOggVorbis(") +
            (id == 224 ? "st" : "mo") + ")→PCM展開抽出を実施します。");
    EXPECT_EQ(ui.boxes[1].text, "処理を完了しました");
    EXPECT_THAT(names_in(out), ElementsAre("bgm_00000.wav", "bgm_00001.wav"));
  }
}

TEST(CarverCommands, MagicalTailMusicRenamesThroughTheCommand) {
  const fs::path dir = scratch_dir();
  write_file(dir / "STR.bin",
             build_package({as_bytes(encode_vorbis(test_tone(3000, 2, 44100), {.serial = 5}))}, {64}).data);
  platform::headless_ui ui;
  ui.answers.push_back(platform::id_yes);
  ASSERT_EQ(run(225, ui, dir / "STR.bin", dir / "out"), qm::command_result::success);
  EXPECT_EQ(ui.pick_titles.back(), "展開後の保存先を指定(空き領域が500MB必要です)");
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("おとぼけ.wav"));
}

}  // namespace
