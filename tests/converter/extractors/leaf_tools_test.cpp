// The palette brightener and the character-status editor of うたわれるもの.
#include "converter/app/command_table.h"
#include "converter/app/dispatch.h"
#include "converter/extractors/leaf_package.h"
#include "converter/extractors/leaf_package_format.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/leaf_writers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace plain_archive_test {
namespace {

using test_support::byte_vector;

// Checks the brightening curve and the table of status records directly, then the two commands
// built on them, 40089 and 40115, inside the test process. The commands run through
// qm::run_command on the fixture's headless ui: paths and answers are queued before the call, and
// the boxes it recorded are read afterwards. Results are compared with whole files, so a stray
// change anywhere counts. This constant is the length of a well-formed sys.a here and has to reach
// beyond status_records_end, where split cuts and one test puts a marker.
constexpr std::uint64_t sys_a_size = 24'700'000;

TEST(leaf_palette_curve, table) {
  // Pairs of input and expected output, placed on both sides of the points where the curve
  // changes: it reaches 255 at 102, still gives it at 247, and falls back to 0 from 248 on.
  const std::pair<int, int> cases[] = {{0, 0},     {1, 55},    {61, 175},  {62, 176}, {100, 252},
                                       {101, 254}, {102, 255}, {247, 255}, {248, 0},  {255, 0}};
  for (auto [in, out] : cases) EXPECT_EQ(qm::leaf_palette_curve(static_cast<std::uint8_t>(in)), out) << in;
}

TEST(leaf_status_records, golden_bytes) {
  const byte_vector r = qm::leaf_status_records();
  // 15 records of 86 bytes. The assertion stops the test before the iterators below could run past
  // a shorter table.
  ASSERT_EQ(r.size(), 1290u);
  test_support::byte_writer first;
  // Eight name bytes and 24 of filling make a 32-byte name field. The numbers after it take 54
  // bytes, which completes the 86 of one record.
  first.bytes(byte_vector{0x83, 0x47, 0x83, 0x8B, 0x83, 0x8B, 0x83, 0x44}).fill(24);
  first.le16(768).le16(0).le16(1).le32(0).le32(442);
  first.le16(9).le16(7).le16(11).le16(191).le16(2).le16(1).le32(0);
  first.le16(32).le16(1).le32(0).le16(20).le16(1).le32(0).le16(31).le16(1).le32(0);
  EXPECT_EQ(byte_vector(r.begin(), r.begin() + 86), first.data());
  // ハクオロ, last: s5 = 122042 and s19 = 27.
  EXPECT_EQ(byte_vector(r.begin() + 14 * 86, r.begin() + 14 * 86 + 9),
            (byte_vector{0x83, 0x6E, 0x83, 0x4E, 0x83, 0x49, 0x83, 0x8D, 0x00}));
  // The numbers start 32 bytes into a record. s5 follows three 16-bit values and one 32-bit value,
  // so it sits at 2 + 2 + 2 + 4 = 10. Only its low byte is compared: 122042 is 0x1DCBA, so 0xBA.
  EXPECT_EQ(r[14 * 86 + 32 + 10], 122042 & 0xFF);
  EXPECT_EQ(r[14 * 86 + 32 + 46], 27);
}

class leaf_tools_test : public archive_test {
 protected:
  // Gives the recorded boxes in the order shown, as "[caption] text" lines, the same form the
  // program prints.
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return v;
  }
  qm::command_result run_editor(const std::filesystem::path& folder, std::deque<int> answers) {
    // Old boxes are cleared and picks and answers replaced, so each call stands alone and lines()
    // tells of the latest run only, even when a test runs the editor several times.
    ui_.boxes.clear();
    ui_.input_picks = {folder.string()};
    ui_.answers = std::move(answers);
    return qm::run_command(40115, ui_);
  }
  // The bytes of the file outside the records and inside them.
  static std::pair<byte_vector, byte_vector> split(const std::filesystem::path& p) {
    // The file must be at least status_records_end bytes long, or the iterators below pass its
    // end. Tests with a shorter file compare it whole instead.
    const byte_vector all = test_support::read_file(p);
    byte_vector outside(all.begin(), all.begin() + qm::leaf_package_format::status_records_at);
    outside.insert(outside.end(), all.begin() + qm::leaf_package_format::status_records_end, all.end());
    return {outside, byte_vector(all.begin() + qm::leaf_package_format::status_records_at,
                                 all.begin() + qm::leaf_package_format::status_records_end)};
  }
};

TEST_F(leaf_tools_test, brightener_writes_pic_optimised_beside_the_input) {
  byte_vector palette(1024);
  // The cast wraps at 256, so the palette runs through 0 to 255 four times and puts every byte
  // value through the curve.
  for (std::size_t i = 0; i < 1024; ++i) palette[i] = static_cast<std::uint8_t>(i);
  // A width of 4 needs no row padding, so 4 * 3 bytes are the complete pixel data.
  const byte_vector rows = pattern(4 * 3);
  const auto pic = write("pic.bmp", test_support::bmp8(4, 3, palette, rows));
  ui_.input_picks = {pic.string()};
  EXPECT_EQ(qm::run_command(40089, ui_), qm::command_result::success);
  EXPECT_EQ(lines(), std::vector<std::string>{"[Quillmarch Tern] Done!"});
  byte_vector want = test_support::bmp8(4, 3, palette, rows);
  // Only the 1024 bytes from 54 on are replaced in the expected file; headers and pixel rows have
  // to come through unchanged.
  for (std::size_t i = 0; i < 1024; ++i) want[54 + i] = qm::leaf_palette_curve(palette[i]);
  EXPECT_EQ(test_support::read_file(dir_ / "pic最適化.bmp"), want);
}

TEST_F(leaf_tools_test, brightener_refuses_what_is_no_8_bit_bmp) {
  test_support::byte_writer bmp24;
  // The headers come to 54 bytes and 1024 more follow, 1078 in all, exactly the length of an 8-bit
  // file's headers and palette. The length therefore gives no ground for refusal; the depth of 24
  // does.
  bmp24.text("BM").le32(54 + 12).le32(0).le32(54).le32(40).le32(2).le32(2).le16(1).le16(24).fill(24 + 1024);
  const std::pair<std::string, byte_vector> cases[] = {
      {"deep.bmp", bmp24.take()},
      {"small.bmp", byte_vector(1000, 'B')},
      {"header52.bmp",
       [] {
         auto b = test_support::bmp8(1, 1, byte_vector(1024), {1, 0, 0, 0});
         // Byte 14 begins the info header's own length. At 52 instead of 40 the palette would
         // start at 66, not at the 54 the brightener works with.
         b[14] = 52;
         return b;
       }()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ui_.boxes.clear();
    ui_.input_picks = {write(name, bytes).string()};
    EXPECT_EQ(qm::run_command(40089, ui_), qm::command_result::ended);
    EXPECT_EQ(lines(), std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります"});
  }
  // The listing holds just the three inputs and the fixture's out folder: a refusal leaves no
  // output file beside the input.
  EXPECT_EQ(test_support::names_in(dir_), (std::vector<std::string>{"deep.bmp", "header52.bmp", "out", "small.bmp"}));
}

TEST_F(leaf_tools_test, editor_rewrites_only_the_records_and_keeps_length_and_mode) {
  const auto game = dir_ / "game";
  std::filesystem::create_directories(game);
  const auto sys_a = game / "sys.a";
  test_support::make_sparse_sys_a(sys_a, sys_a_size);
  // Bytes on both sides of the records, to see they stay.
  {
    // Opening for both reading and writing keeps the contents, where writing alone would empty the
    // file. The markers take the byte just before the records, the one just after them and the
    // last of the file, so a range off by one shows. The block closes the stream, which flushes
    // the markers before split reads.
    std::fstream f(sys_a, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(qm::leaf_package_format::status_records_at - 1);
    f.put('<');
    f.seekp(qm::leaf_package_format::status_records_end);
    f.put('>');
    f.seekp(sys_a_size - 1);
    f.put('E');
  }
  const auto [outside_before, records_before] = split(sys_a);
  EXPECT_EQ(run_editor(game, {platform::id_ok}), qm::command_result::success);
  EXPECT_EQ(lines().back(), "[Quillmarch Tern] Done!");
  // The first box is the question, asked before anything is written; the last one reports the end.
  EXPECT_EQ(ui_.boxes[0].caption, "ステータス操作");
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_okcancel | platform::mb_iconquestion);
  const auto [outside_after, records_after] = split(sys_a);
  EXPECT_EQ(outside_after, outside_before);
  EXPECT_EQ(records_after, qm::leaf_status_records());
  EXPECT_EQ(std::filesystem::file_size(sys_a), sys_a_size);
  struct stat st {};
  ASSERT_EQ(::stat(sys_a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test_support::names_in(game), std::vector<std::string>{"sys.a"});

  // A second run over records already in place must give the same bytes, so the edit can be
  // repeated without harm.
  const byte_vector once = test_support::read_file(sys_a);
  EXPECT_EQ(run_editor(game, {platform::id_ok}), qm::command_result::success);
  EXPECT_EQ(test_support::read_file(sys_a), once);
}

TEST_F(leaf_tools_test, editor_finds_sys_a_in_any_case_and_leaves_a_users_sys_old) {
  const auto game = dir_ / "game";
  std::filesystem::create_directories(game);
  // The name is in capitals, and the listing below expects it so: the file is found regardless of
  // case and keeps its own spelling after the rewrite.
  test_support::make_sparse_sys_a(game / "SYS.A", sys_a_size);
  test_support::write_file(game / "sys.old", pattern(100));
  EXPECT_EQ(run_editor(game, {platform::id_ok}), qm::command_result::success);
  EXPECT_EQ(split(game / "SYS.A").second, qm::leaf_status_records());
  EXPECT_EQ(test_support::read_file(game / "sys.old"), pattern(100));
  EXPECT_EQ(test_support::names_in(game), (std::vector<std::string>{"SYS.A", "sys.old"}));
}

TEST_F(leaf_tools_test, editor_refusals_leave_sys_a_untouched) {
  const auto game = dir_ / "game";
  std::filesystem::create_directories(game);
  const auto sys_a = game / "sys.a";

  // This has to run while the folder is still empty, since the cases below create sys.a.
  EXPECT_EQ(run_editor(game, {platform::id_ok}), qm::command_result::ended);
  EXPECT_EQ(lines(), std::vector<std::string>{"[Quillmarch] ファイルが見つかりません"});

  struct refusal {
    std::string name;
    std::uint64_t size;
    std::uint16_t magic;
  };
  // The first file ends one byte before the records do but has the right magic; the second has
  // full length and the two magic bytes swapped. Each is refused with a single box, so the queued
  // ok is never asked for.
  for (const refusal& r :
       {refusal{"short", qm::leaf_package_format::status_records_end - 1, 0xAF1E}, {"bad magic", sys_a_size, 0x1EAF}}) {
    SCOPED_TRACE(r.name);
    test_support::make_sparse_sys_a(sys_a, r.size, r.magic);
    const byte_vector before = test_support::read_file(sys_a);
    EXPECT_EQ(run_editor(game, {platform::id_ok}), qm::command_result::ended);
    EXPECT_EQ(lines(), std::vector<std::string>{"[FileError] ｢うたわれるもの｣パッケージファイルではありません"});
    EXPECT_EQ(test_support::read_file(sys_a), before);
  }

  // A well-formed file again, so that the cancel answer is the only reason left for stopping.
  test_support::make_sparse_sys_a(sys_a, sys_a_size);
  const byte_vector before = test_support::read_file(sys_a);
  EXPECT_EQ(run_editor(game, {platform::id_cancel}), qm::command_result::ended);
  EXPECT_EQ(lines().back(), "[Quillmarch Tern] 処理を中断しました");
  EXPECT_EQ(test_support::read_file(sys_a), before);
  EXPECT_EQ(test_support::names_in(game), std::vector<std::string>{"sys.a"});
}

}  // namespace
}  // namespace plain_archive_test
