// The converter's own commands through the standard table.
#include "converter/app/command_table.h"
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::headless_ui;
using qm::command_result;
using std::filesystem::path;

// Wiped before use, so files left by an aborted run can neither satisfy nor break a check. Each
// test passes its own name and so gets its own folder.
path scratch(const std::string& name) {
  path dir = path(QM_BINARY_DIR) / "test-home" / "dispatch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A file that cannot be opened reads as empty, so a missing output shows up as a size mismatch
// where bytes were expected.
std::vector<unsigned char> read_all(const path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the bytes are flushed before the command under test opens the
// file.
void write_all(const path& p, const std::vector<unsigned char>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(regrips_wav, EveryByteBecomes255MinusIt) {
  path dir = scratch("regrips");
  // Sizes around the copier's 8,192-byte step.
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 20000u}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> in(size);
    // i * 7 alone repeats every 256 bytes; adding i / 251 breaks that period. Byte 0 is 0 but byte
    // 8192 is 57344 + 32, which is 32 as a byte, so a step copied twice or out of place is
    // noticed.
    for (std::size_t i = 0; i < size; ++i) in[i] = static_cast<unsigned char>(i * 7 + i / 251);
    write_all(dir / "x.wrg", in);
    // The output has the same name for every size, so the folder is made anew; otherwise the
    // previous size's x.wav could pass for this one's.
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");

    headless_ui ui;
    ui.input_picks = {(dir / "x.wrg").string()};
    ui.output_picks = {(dir / "out").string()};
    EXPECT_EQ(qm::run_command(40228, ui), command_result::success);

    std::vector<unsigned char> out = read_all(dir / "out" / "x.wav");
    ASSERT_EQ(out.size(), size);
    // An input byte of 7 must come out as 248. ASSERT stops at the first wrong byte instead of
    // reporting up to 20,000 of them.
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(out[i], 255 - in[i]) << "at " << i;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "処理を完了しました");
    EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
    EXPECT_EQ(ui.pick_titles, (std::vector<std::string>{"抽出対象ファイルの指定", "展開後の保存先を指定"}));
    ASSERT_EQ(ui.pick_filters.size(), 1u);
    ASSERT_EQ(ui.pick_filters[0].size(), 1u);
    EXPECT_EQ(ui.pick_filters[0][0].description, "regrips sound");
    EXPECT_EQ(ui.pick_filters[0][0].pattern, "*.wrg");
  }
  std::filesystem::remove_all(dir);
}

TEST(regrips_wav, MissingInputIsNamed) {
  path dir = scratch("regrips_missing");
  headless_ui ui;
  ui.input_picks = {(dir / "none.wrg").string()};
  ui.output_picks = {dir.string()};
  EXPECT_EQ(qm::run_command(40228, ui), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The box gives the bare file name without its folder.
  EXPECT_EQ(ui.boxes[0].text, "none.wrg: 開けません（ファイルまたはフォルダが見つかりません）");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.wav"));
  std::filesystem::remove_all(dir);
}

TEST(regrips_wav, RefusesToOverwriteItsInput) {
  path dir = scratch("regrips_same");
  write_all(dir / "x.wav", {1, 2, 3});
  headless_ui ui;
  // The output name is the input's with .wav for its extension, so picking x.wav and its own
  // folder makes both paths the same file. Opening that for writing would empty the input before
  // it was read, hence the byte check at the end.
  ui.input_picks = {(dir / "x.wav").string()};
  ui.output_picks = {dir.string()};
  EXPECT_EQ(qm::run_command(40228, ui), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("入力ファイルと同じ"), std::string::npos);
  EXPECT_EQ(read_all(dir / "x.wav"), (std::vector<unsigned char>{1, 2, 3}));
  std::filesystem::remove_all(dir);
}

TEST(own_commands, NoticeOnlyItemsShowTheirBoxAndNothingElse) {
  struct case_t {
    int id;
    const char* text;
  };
  const case_t cases[] = {
      {204, "現在、この機能は実装されていません。"},       {205, "現在、この機能は実装されていません。"},
      {208, "現在、この機能は実装されていません。"},       {40209, "現在、この機能は実装されていません。"},
      {40252, "不具合が発見されたため、停止しております"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    headless_ui ui;
    // Picks are supplied although none should be used: a command that did ask for a file would get
    // an answer and leave its title in pick_titles.
    ui.input_picks = {"/tmp/x"};
    ui.output_picks = {"/tmp"};
    EXPECT_EQ(qm::run_command(c.id, ui), command_result::ended);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_EQ(ui.boxes[0].flags, unsigned(platform::mb_iconinformation));
    EXPECT_TRUE(ui.pick_titles.empty());
  }
}

TEST(own_commands, UnknownAndUndispatchedIdsDoNothing) {
  for (int id : {40127, 40244, 12345, 40079, 40200}) {
    SCOPED_TRACE(id);
    headless_ui ui;
    // As above, the picks are there so that an id that did reach a command could go on and be
    // noticed.
    ui.input_picks = {"/tmp/x"};
    ui.output_picks = {"/tmp"};
    EXPECT_EQ(qm::run_command(id, ui), command_result::not_found);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.pick_titles.empty());
  }
}

TEST(own_commands, PlainDialogAlwaysReportsTheMissingDialog) {
  headless_ui ui;
  EXPECT_EQ(qm::run_command(40130, ui), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ダイアログが作成できません");
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
}

}  // namespace
