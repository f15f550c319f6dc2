/*
 * Runs command 216 through the standard command table with a headless ui whose folder pick and box
 * answers are scripted, then checks the boxes it showed and the file it left on disk. Each test
 * works in a scratch folder that SetUp makes and TearDown removes. run() keeps the command's
 * result in `last` and hands back the ui, so a test can read both after each run.
 */
#include "converter/app/certificate_generator.h"
#include "converter/app/command_table.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

class certificate_command : public ::testing::Test {
 protected:
  void SetUp() override { dir = test_support::scratch_dir("certificate_command"); }
  void TearDown() override { fs::remove_all(dir); }
  // The ui is new for each run, so box indexes count from this run's first box and no answer is
  // left over from an earlier run.
  platform::headless_ui run(const std::string& folder, std::deque<int> answers = {}) {
    platform::headless_ui ui;
    ui.output_picks = {folder};
    ui.answers = std::move(answers);
    last = run_command(standard_command_table(), 216, ui);
    return ui;
  }
  fs::path dir;
  command_result last{};
};

TEST_F(certificate_command, writes_a_certificate_after_its_notice) {
  auto ui = run(dir.string());
  EXPECT_EQ(last, command_result::success);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_NE(ui.boxes[0].text.find("｢qmp_gencert.crt｣"), std::string::npos);
  EXPECT_EQ(ui.boxes[1].text, "処理を完了しました");
  EXPECT_EQ(ui.boxes[1].caption, "Quillmarch Tern");
  const auto cert = read_file(dir / "qmp_gencert.crt");
  ASSERT_EQ(cert.size(), 257u);
  const auto& table = certificate_source_table();
  // The bytes differ from run to run, so byte i is only checked to be one of the values in row i
  // of the source table.
  for (std::size_t i = 0; i < cert.size(); ++i)
    EXPECT_NE(std::find(table[i].begin(), table[i].end(), static_cast<std::uint8_t>(cert[i])), table[i].end());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "qmp_gencert.crt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // a key: the owner's alone
}

TEST_F(certificate_command, asks_before_replacing_a_certificate) {
  run(dir.string() + "/");  // one separator whether or not the pick ends in one
  const auto first = read_file(dir / "qmp_gencert.crt");
  // Box 0 is the notice again and box 1 the question; a no must leave the old bytes in place.
  auto ui = run(dir.string(), {platform::id_no});
  EXPECT_EQ(last, command_result::ended);
  EXPECT_EQ(read_file(dir / "qmp_gencert.crt"), first);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text,
            "ファイル[" + (dir / "qmp_gencert.crt").string() + "]は、既に存在しています\n上書きしても宜しいですか？");
  run(dir.string(), {platform::id_yes});
  EXPECT_EQ(last, command_result::success);
  EXPECT_NE(read_file(dir / "qmp_gencert.crt"), first);
  // One entry in the folder: replacing leaves no second file beside the certificate.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(certificate_command, makes_a_missing_folder_first) {
  run((dir / "a" / "b").string());
  EXPECT_EQ(last, command_result::success);
  EXPECT_EQ(read_file(dir / "a" / "b" / "qmp_gencert.crt").size(), 257u);
}

TEST_F(certificate_command, says_why_a_certificate_could_not_be_written) {
  std::ofstream(dir / "file") << "x";
  // A folder that already bears the certificate's name blocks the write, although the picked
  // folder itself is there.
  fs::create_directories(dir / "held" / "qmp_gencert.crt");
  const struct {
    fs::path folder;
    std::string said;
  } rows[] = {
      {dir / "file" / "sub",
       (dir / "file" / "sub").string() + ": 保存先フォルダを作れません（フォルダではないものがパスの途中にあります）"},
      {dir / "held", (dir / "held" / "qmp_gencert.crt").string() + ": 書き出せません（フォルダです）"},
  };
  for (const auto& row : rows) {
    auto ui = run(row.folder.string());
    EXPECT_EQ(last, command_result::ended) << row.folder;
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, "次のファイルは書き出せませんでした\n" + row.said);
  }
  EXPECT_FALSE(fs::exists(dir / "file" / "sub"));
  EXPECT_TRUE(fs::is_empty(dir / "held" / "qmp_gencert.crt"));
  auto ui = run("");
  EXPECT_EQ(last, command_result::ended);
  EXPECT_EQ(ui.boxes.back().text, "保存先が不正です");
}

}  // namespace
}  // namespace qm
