// うたわれるもの's package commands through the common command body: rows,
// names, the fixed data bases, the raw pictures of map.a and egbg.a, the se.a
// sounds and the opening movies.
#include "converter/extractors/leaf_package.h"

#include "converter/app/command_table.h"
#include "converter/app/dispatch.h"
#include "converter/extractors/leaf_image.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/shared/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;
using test_support::archive_entry;
using test_support::byte_vector;

// Captions are compared exactly. The completion box's caption has a space between the two words,
// while the list boxes expected further down have none.
const std::string done_line = "[Quillmarch Tern] 処理を完了しました";

// Gives a predictable pixel for each index: the top byte stays 0x3C and the low 24 bits move, so
// px(0) is 0x3C102030 and px(1) is 0x3C122533. The constant nonzero top byte lets a comparison
// show whether it was dropped on the way to a 24-bit file.
std::uint32_t px(std::uint32_t i) { return 0x3C000000u | ((i * 0x020503u + 0x102030u) & 0xFFFFFF); }
// The start index shifts the sequence, so members built with different starts hold different
// pixels and a swapped output would not match.
std::vector<std::uint32_t> pixels(std::size_t n, std::uint32_t from = 0) {
  std::vector<std::uint32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = px(from + static_cast<std::uint32_t>(i));
  return v;
}

// The BMP the codec writes for a member, to compare files with.
byte_vector decoded(const byte_vector& member) {
  // The expected bytes come from the same codec that the commands use. Tests built on this helper
  // therefore check that the right member reaches the right file whole, not that the decoding
  // itself is correct. The checks are EXPECT because gtest's ASSERT macros need a function
  // returning void.
  qm::leaf_canvas canvas;
  qm::init_leaf_canvas(canvas, 0, nullptr);
  EXPECT_EQ(qm::draw_leaf_image(canvas, member), 1);
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(qm::write_leaf_bmp_to(f, canvas));
  // The size is taken from the file position, so the writer must leave the stream at the end of
  // what it wrote. The rewind has to come after this and before the read.
  byte_vector bytes(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

// A raw picture of map.a / egbg.a and the 24-bit BMP it must become (rows padded to 4).
struct raw_picture {
  byte_vector member;
  byte_vector bmp;
};
// Builds the stored member and its expected BMP side by side, from one list of colours. The member
// is a 32-byte header (width, height, 24 filler bytes), then either a 1024-byte palette with one
// index byte per pixel, or four bytes per pixel. A total of 0 keeps the natural size; a larger one
// pads the member without changing the picture.
raw_picture raw_picture_of(std::uint32_t w, std::uint32_t h, bool indexed, std::size_t total = 0) {
  test_support::byte_writer m;
  m.le32(w).le32(h).fill(24);
  std::vector<std::uint32_t> colours(std::size_t{w} * h);
  byte_vector palette(1024);
  // Neighbouring palette bytes differ (1, 12, 23, 34, ...), so a wrong channel order or a wrong
  // entry width changes the colours.
  for (std::size_t i = 0; i < 1024; ++i) palette[i] = static_cast<std::uint8_t>(i * 11 + 1);
  if (indexed) {
    m.bytes(palette);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // Indices step by 29 and wrap at 256: 7, 36, 65 and so on. Index 7 reads palette bytes 28 to
      // 30, which are 53, 64 and 75, giving the colour 0x4B4035. The fourth byte of an entry takes
      // no part in the expected colour.
      const auto k = static_cast<std::uint8_t>(i * 29 + 7);
      m.u8(k);
      colours[i] = palette[4 * k] | palette[4 * k + 1] << 8 | palette[4 * k + 2] << 16;
    }
  } else {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      m.le32(px(static_cast<std::uint32_t>(i)));
      colours[i] = px(static_cast<std::uint32_t>(i)) & 0xFFFFFF;
    }
  }
  // The comparison also keeps the unsigned subtraction from wrapping when no padding is asked for.
  // The 0x99 bytes lie after the pixels and must not show up in the BMP.
  if (total > m.size()) m.fill(total - m.size(), 0x99);
  // Rounds the row up to a multiple of four: width 1 takes 3 bytes and becomes 4, width 2 takes 6
  // and becomes 8, width 3 takes 9 and becomes 12.
  const std::uint32_t row = (3 * w + 3) & ~3u;
  test_support::byte_writer b;
  // The two BMP headers take 14 + 40 = 54 bytes, which is also the offset of the pixels. A 3 by 2
  // picture gives a file size of 54 + 12 * 2 = 78. The resolution of 3780 pixels per metre is
  // about 96 dpi.
  b.text("BM").le32(54 + row * h).le32(0).le32(54).le32(40).le32(w).le32(h).le16(1).le16(24).le32(0);
  b.le32(row * h).le32(3780).le32(3780).le32(0).le32(0);
  // A positive BMP height means the bottom row is stored first, so the rows are walked backwards.
  // Testing before the decrement lets the unsigned counter stop at zero without wrapping.
  for (std::uint32_t r = h; r-- > 0;) {
    for (std::uint32_t c = 0; c < w; ++c) {
      const std::uint32_t v = colours[std::size_t{r} * w + c];
      b.u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v >> 16));
    }
    b.fill(row - 3 * w);
  }
  return {m.take(), b.take()};
}

class leaf_package_test : public archive_test {
 protected:
  // Runs one command as if the user had picked these paths. The picks are replaced on each call,
  // but the recorded boxes are not cleared, so a test that runs several commands must reset them
  // itself.
  qm::command_result run(int id, const std::filesystem::path& input, const std::string& output) {
    ui_.input_picks = {input.string()};
    ui_.output_picks = {output};
    return qm::run_command(id, ui_);
  }
  // Joins caption and text into one line per box, in the order shown. Line breaks appear here as a
  // backslash and an n, which is why expected strings write "\\n"; checks on the raw box text look
  // for a real line break.
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const auto& b : ui_.boxes) v.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return v;
  }
};

TEST(leaf_commands, rows) {
  const auto& table = qm::standard_command_table();
  struct row_case {
    int id;
    // Filters hold embedded nulls, so they need the sv suffix: a plain C string would stop at the
    // first null and the comparison would miss the pattern part.
    std::string_view filter;
    std::string_view notice_tail;  // "" for none
  };
  // The sv length leaves out the literal's implicit terminator, so only the nulls written here are
  // compared. The first row is expected to end with one and the others with two.
  const row_case cases[] = {
      {40050, "うたわれるもの CGﾊﾟｯｹｰｼﾞ\0*char.a\0"sv, "約200MB"},
      {40051, "うたわれるもの ﾏｯﾌﾟﾃﾞｰﾀ\0map.a\0\0"sv, "約500MB"},
      {40052, "うたわれるもの ﾁｯﾌﾟﾃﾞｰﾀ\0chip.a\0\0"sv, "約1.4GB"},
      {40053, "うたわれるもの ｲﾍﾞﾝﾄﾃﾞｰﾀ\0egbg.a\0\0"sv, ""},
      {40054, "うたわれるもの Openning\0Openning*.v\0\0"sv, ""},
      {40055, "うたわれるもの ｼｽﾃﾑﾃﾞｰﾀ\0sys.a\0\0"sv, "約300MB"},
      {40056, "うたわれるもの ｼｽﾃﾑﾃﾞｰﾀ\0demo.a\0\0"sv, ""},
      {40057, "うたわれるもの 効果音ﾃﾞｰﾀ\0se.a\0\0"sv, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const qm::command_row* row = table.find(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->filter, c.filter);
    EXPECT_EQ(row->output, qm::output_kind::folder);
    EXPECT_EQ(row->output_title, "展開後の保存先を指定");
    EXPECT_FALSE(row->append_separator);
    // Rows without a memory warning must have no notice at all. The loop moves on here because the
    // checks below index the first notice.
    if (c.notice_tail.empty()) {
      EXPECT_TRUE(row->notices.empty());
      continue;
    }
    ASSERT_EQ(row->notices.size(), 1u);
    EXPECT_EQ(row->notices[0].caption, "Quillmarch");
    EXPECT_EQ(row->notices[0].flags, platform::mb_iconinformation);
    const std::string& text = row->notices[0].text;
    EXPECT_TRUE(text.ends_with("テストマシン上での消費メモリ:" + std::string(c.notice_tail))) << text;
    EXPECT_TRUE(text.starts_with(c.id == 40052 ? "一部非常に大きな画像ファイルが含まれるため、"
                                               : "大きな画像ファイルが含まれるため、"));
  }
  // These six ids must stay out of the table; a row added under one of them fails here.
  for (int id = 40079; id <= 40084; ++id) EXPECT_FALSE(table.contains(id)) << id;
  const qm::command_row* tool = table.find(40089);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->filter, "Bitmap Image\0*.bmp\0\0"sv);
  EXPECT_EQ(tool->output, qm::output_kind::derived);
  // The suffix goes between the stem and the extension, in the same folder as the input.
  EXPECT_EQ(tool->derive("/d/pic.bmp"), std::filesystem::path("/d/pic最適化.bmp"));
  const qm::command_row* editor = table.find(40115);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->input, qm::input_kind::folder);
  EXPECT_EQ(editor->input_title, "インストール先のフォルダを指定してください");
  EXPECT_EQ(editor->output, qm::output_kind::none);
}

// Covers each way a member can go: .px renamed to .BMP, other names kept, pictures decoded,
// anything else copied. UPPER.PX keeps its name yet is still decoded, so the content and not the
// extension decides on decoding. A backslash in a member name becomes a subfolder.
TEST_F(leaf_package_test, demo_a_decodes_images_and_keeps_the_rest) {
  const byte_vector palette_image = test_support::leaf_palette_image(3, 2, byte_vector(1024, 0x40), {1, 2, 3, 4, 5, 6});
  const byte_vector plain = test_support::leaf_plain_image(2, 2, pixels(4));
  const byte_vector grey = test_support::leaf_grey_image(2, 1, {9, 200});
  const byte_vector text = test_support::bytes_of("not a picture at all, but long enough to have a header");
  const auto demo = write("demo.a", test_support::leaf_package({{"ev01.px", palette_image},
                                                                {"ev02.bmp", plain},
                                                                {"UPPER.PX", grey},
                                                                {"note.px", text},
                                                                {"cg\\ev03.px", grey}},
                                                               3108));
  // The output folder is given without and with a trailing separator; both must produce the same
  // tree.
  for (const std::string folder : {"a", "b/"}) {
    SCOPED_TRACE(folder);
    ui_.boxes.clear();
    EXPECT_EQ(run(40056, demo, (dir_ / folder).string()), qm::command_result::success);
    // The member kept as stored under a BMP name is listed; the others are not.
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0],
              "[QuillmarchTern] 次のファイルは次のように書き出しました\\nnote.BMP: "
              "画像として読めないため、そのまま書き出しました");
    // A member kept as stored is only a remark. The run still counts as a success and the
    // completion box follows the list.
    EXPECT_EQ(lines()[1], done_line);
    EXPECT_EQ(files_under(dir_ / folder), (file_map{{"ev01.BMP", decoded(palette_image)},
                                                    {"ev02.bmp", decoded(plain)},
                                                    {"UPPER.PX", decoded(grey)},
                                                    {"note.BMP", text},
                                                    {"cg/ev03.BMP", decoded(grey)}}));
  }
}

TEST_F(leaf_package_test, many_members_keep_their_order_whatever_thread_draws_them) {
  // Enough pictures to be drawn ahead of the writes, among them refused names, members
  // kept as stored and one picture too large to be drawn ahead: every note at its place.
  std::vector<archive_entry> entries;
  file_map expected;
  const byte_vector text = test_support::bytes_of("no picture here, though long enough for a header");
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    // Both names climb out of the output folder, so they get no entry in the expected files and
    // appear only in the report.
    if (i == 7 || i == 30) {
      entries.push_back({"..\\up" + n + ".px", test_support::leaf_runs_picture(4, 4, 0, 0, pixels(16, i))});
    } else if (i == 12 || i == 33) {
      entries.push_back({"note" + n + ".px", text});
      expected["note" + n + ".BMP"] = text;
    } else {
      // The ordinary pictures grow from 16 to 55 pixels a side, so they differ in drawing work.
      // Number 20 has 2049 * 2049 = 4,198,401 pixels, just over 2048 * 2048.
      const std::uint32_t side = i == 20 ? 2049 : 16 + i;
      entries.push_back({"p" + n + ".px", test_support::leaf_runs_picture(side, side, 0, 0, pixels(side * side, i))});
      expected["p" + n + ".BMP"] = decoded(entries.back().bytes);
    }
  }
  const auto demo = write("demo.a", test_support::leaf_package(entries, 3108));
  EXPECT_EQ(run(40056, demo, out_.string()), qm::command_result::ended);
  // One box carries both lists, the unwritten members first and then those kept as stored, each in
  // package order and under the converted names. With two members refused the run has ended
  // without success, so no completion line follows.
  EXPECT_EQ(lines(), std::vector<std::string>{"[QuillmarchTern] 次のファイルは書き出せませんでした"
                                              "\\n..\\up7.BMP: 保存先フォルダの外を指す名前です"
                                              "\\n..\\up30.BMP: 保存先フォルダの外を指す名前です"
                                              "\\n\\n次のファイルは次のように書き出しました"
                                              "\\nnote12.BMP: 画像として読めないため、そのまま書き出しました"
                                              "\\nnote33.BMP: 画像として読めないため、そのまま書き出しました"});
  EXPECT_EQ(files_under(out_), expected);
}

TEST_F(leaf_package_test, pictures_that_cannot_be_written_are_listed_and_the_rest_are_written) {
  std::vector<archive_entry> entries;
  file_map expected;
  for (std::uint32_t i = 0; i < 30; ++i) {
    entries.push_back({"p" + std::to_string(i) + ".px", test_support::leaf_runs_picture(8, 8, 0, 0, pixels(64, i))});
    // The two blocked members are left out of the expected files but remain in the package, so the
    // members after each of them must still be written.
    if (i != 15 && i != 22) expected["p" + std::to_string(i) + ".BMP"] = decoded(entries.back().bytes);
  }
  const auto demo = write("demo.a", test_support::leaf_package(entries, 3108));
  // No file can take these places.
  for (const char* taken : {"p15.BMP", "p22.BMP"}) std::filesystem::create_directories(out_ / taken / "taken");
  EXPECT_EQ(run(40056, demo, out_.string()), qm::command_result::ended);
  // The general error box appears once although two members fail. The names and reasons come
  // together in the list that follows.
  EXPECT_EQ(lines(), (std::vector<std::string>{"[Error] ファイルオープンに失敗しました",
                                               "[QuillmarchTern] 次のファイルは書き出せませんでした"
                                               "\\np15.BMP: 書き出せません（フォルダです）"
                                               "\\np22.BMP: 書き出せません（フォルダです）"}));
  // The blocking folders each hold a subfolder, so remove_all is needed. They go before the
  // comparison so that only the command's own files are counted.
  for (const char* taken : {"p15.BMP", "p22.BMP"}) std::filesystem::remove_all(out_ / taken);
  EXPECT_EQ(files_under(out_), expected) << "every member but the two";
}

TEST_F(leaf_package_test, bad_magic_is_refused_with_nothing_written) {
  // The nullopt leaves the entry count alone, so the magic is the only thing wrong with this
  // package.
  const auto demo = write("demo.a", test_support::leaf_package({{"ev01.px", pattern(40)}}, 3108, std::nullopt, 0xAF1F));
  EXPECT_EQ(run(40056, demo, out_.string()), qm::command_result::ended);
  EXPECT_EQ(lines(), std::vector<std::string>{"[FileError] ｢うたわれるもの｣パッケージファイルではありません"});
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_TRUE(outputs().empty());
}

// The folder's reason once, in one box, and no member tried.
TEST_F(leaf_package_test, an_output_folder_that_cannot_be_created_is_said_once_in_one_box) {
  const auto demo = write("demo.a", test_support::leaf_package({{"a.px", pattern(40)}, {"b.px", pattern(41)}}, 3108));
  const auto blocked = write("blocked", pattern(3));  // a file where the output folder should be
  // The pick is either the blocking file itself or a path beneath it. The two give different
  // messages with the same reason in brackets.
  for (const auto& [picked, line] : {std::pair{blocked, "保存先フォルダに書き込めません"},
                                     std::pair{blocked / "out", "保存先フォルダを作れません"}}) {
    SCOPED_TRACE(picked);
    // A fresh UI drops the boxes and picks of the previous round, so the exact comparison below
    // sees one run only.
    ui_ = platform::headless_ui{};
    EXPECT_EQ(run(40056, demo, picked.string()), qm::command_result::ended);
    EXPECT_EQ(lines(),
              std::vector<std::string>{"[QuillmarchTern] 次のファイルは書き出せませんでした\\n" + picked.string() +
                                       ": " + line + "（フォルダではないものがパスの途中にあります）"});
  }
  // The file in the way must come through both attempts with its bytes unchanged.
  EXPECT_EQ(test_support::read_file(blocked), pattern(3));
}

TEST_F(leaf_package_test, missing_package_names_its_own_file) {
  // The picked name is gone.a, but the message names map.a, the command's own file. The error is
  // looked up as the last line because this command shows its memory notice first.
  EXPECT_EQ(run(40051, dir_ / "gone.a", out_.string()), qm::command_result::ended);
  EXPECT_EQ(lines().back(), "[Error] ファイル｢map.a｣が発見できませんでした");
}

TEST_F(leaf_package_test, memory_box_first_and_each_package_reads_from_its_own_base) {
  struct base_case {
    int id;
    std::uint32_t base;
    std::string_view amount;
  };
  // Each package is built with its members starting at the given base. A command that worked out
  // the start from the two entries, or used another command's base, would read the wrong bytes.
  for (const base_case c : {base_case{40050, 5348, "約200MB"}, {40052, 5156, "約1.4GB"}, {40055, 3364, "約300MB"}}) {
    SCOPED_TRACE(c.id);
    ui_.boxes.clear();
    const auto out = dir_ / std::to_string(c.id);
    const byte_vector image = test_support::leaf_runs_picture(2, 2, 0, 0, pixels(4, c.id));
    // Two entries: a count far off the nominal one, members still from the fixed base.
    const auto pkg = write(std::to_string(c.id) + ".a",
                           test_support::leaf_package({{"a.px", image}, {"b.dat", pattern(9)}}, c.base));
    EXPECT_EQ(run(c.id, pkg, out.string()), qm::command_result::success);
    // Exactly two boxes, the memory notice and then the completion. Copying b.dat adds no remark,
    // unlike a non-picture that ends up under a .BMP name.
    ASSERT_EQ(ui_.boxes.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].caption, "Quillmarch");
    EXPECT_TRUE(ui_.boxes[0].text.ends_with(c.amount));
    EXPECT_EQ(lines()[1], done_line);
    EXPECT_EQ(files_under(out), (file_map{{"a.BMP", decoded(image)}, {"b.dat", pattern(9)}}));
  }
}

TEST_F(leaf_package_test, map_a_skips_entry_56_and_writes_raw_pictures_padded) {
  std::vector<archive_entry> entries;
  // These fill entries 0 to 55, which puts the next one at index 56, the entry this command passes
  // over. Adding or removing entries here would move the skipped one.
  for (int i = 0; i < 56; ++i) entries.push_back({"m" + std::to_string(i) + ".px", raw_picture_of(1, 1, true).member});
  entries.push_back({"skipped.px", raw_picture_of(1, 1, true).member});  // entry 56
  const raw_picture odd = raw_picture_of(3, 2, true);
  // The 12-byte tag fills bytes 20 to 31, the end of the 32-byte header. It makes this member go
  // through the codec, whereas the untagged ones are read as raw indexed pictures.
  const byte_vector tagged = [&] {
    byte_vector m = test_support::leaf_plain_image(2, 1, pixels(2));
    const std::string tag = "LeafAquaPlus";
    std::copy(tag.begin(), tag.end(), m.begin() + 20);
    return m;
  }();
  entries.push_back({"odd.px", odd.member});
  entries.push_back({"field.fmp", pattern(70)});
  entries.push_back({"aqua.px", tagged});
  // At 20 bytes this is shorter than the 32-byte header of a raw picture.
  entries.push_back({"tiny.px", pattern(20)});
  const auto map = write("map.a", test_support::leaf_package(entries, 5444));
  EXPECT_EQ(run(40051, map, out_.string()), qm::command_result::success);
  const file_map files = outputs();
  // 61 members go in and 60 files come out. The skipped entry does not turn the run into a
  // failure.
  EXPECT_EQ(files.size(), 56u + 4u);
  EXPECT_FALSE(files.contains("skipped.BMP"));
  EXPECT_EQ(files.at("m0.BMP"), raw_picture_of(1, 1, true).bmp);
  EXPECT_EQ(files.at("odd.BMP"), odd.bmp);
  EXPECT_EQ(files.at("field.fmp"), pattern(70));
  EXPECT_EQ(files.at("aqua.BMP"), decoded(tagged));
  // Too short for a picture: kept as stored, and said so.
  EXPECT_EQ(files.at("tiny.BMP"), pattern(20));
  ASSERT_EQ(lines().size(), 3u);  // the memory box, the list, the completion
  EXPECT_NE(lines()[1].find("tiny.BMP"), std::string::npos);

  // An independent check that another program can open the padded BMP. It comes last, so a machine
  // without the tool skips only this part after the other checks have run.
  const std::string identify = test_support::find_tool("identify");
  if (identify.empty()) GTEST_SKIP() << "ImageMagick's identify is not installed";
  // Error output is merged into the result, so even a warning from the tool would break the exact
  // comparison with "3 2".
  const std::string cmd = identify + " -format '%w %h' " + test_support::shell_quoted(out_ / "odd.BMP") + " 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_EQ(std::string(buf, n), "3 2");
}

TEST_F(leaf_package_test, egbg_reads_221_entries_and_picks_the_depth_by_size) {
  std::vector<archive_entry> entries;
  // The two sizes differ by one byte around the limit. With 500,000 bytes after the header the
  // member is read through a palette; with 500,001 it is read as four bytes per pixel. Both
  // pictures are tiny and the rest is padding, so only the member size can decide.
  const raw_picture narrow = raw_picture_of(4, 2, true, 32 + 500'000);
  const raw_picture wide = raw_picture_of(2, 1, false, 32 + 500'001);
  const byte_vector falcom = test_support::leaf_plain_image(1, 1, {px(5)});
  entries.push_back({"narrow01", narrow.member});
  entries.push_back({"wide0001", wide.member});
  entries.push_back({"falc0m01", falcom});
  entries.push_back({"a", raw_picture_of(1, 1, true).member});
  // Fills up to index 220 with unique names, e4xx to e220xx, so no output overwrites another.
  while (entries.size() < 221)
    entries.push_back({"e" + std::to_string(entries.size()) + "xx", raw_picture_of(1, 1, true).member});
  entries.push_back({"beyond01", pattern(5)});  // entry 221: not read
  // The header's count says 3: egbg.a is read to 221 entries whatever it says.
  const auto egbg = write("egbg.a", test_support::leaf_package(entries, 7076, 3));
  // A refused name is a member not written: the run does not end in success.
  EXPECT_EQ(run(40053, egbg, out_.string()), qm::command_result::ended);
  const file_map files = outputs();
  // 221 entries are read and one name is refused, which leaves 220 files.
  EXPECT_EQ(files.size(), 220u);
  // Event names lose their last two characters and gain BMP without a dot: narrow01 becomes
  // narrowBMP.
  EXPECT_EQ(files.at("narrowBMP"), narrow.bmp);
  EXPECT_EQ(files.at("wide00BMP"), wide.bmp);
  EXPECT_EQ(files.at("falc0mBMP"), decoded(falcom));
  EXPECT_EQ(files.at("e4BMP"), raw_picture_of(1, 1, true).bmp);
  EXPECT_FALSE(files.contains("beyondBMP"));
  // The one-byte name is refused and listed; no completion box.
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
  EXPECT_NE(ui_.boxes[0].text.find("\na:"), std::string::npos) << ui_.boxes[0].text;
}

TEST_F(leaf_package_test, se_members_become_waves_with_their_own_fields) {
  const byte_vector pcm = pattern(1000);
  std::vector<archive_entry> entries;
  // The arguments are channels, block align, sample rate, bits, byte rate, stored length and data,
  // as the expected headers below show. Their order differs from that of a WAV header.
  entries.push_back({"hit.wav", test_support::leaf_se_member(2, 4, 22050, 16, 88200, 1000, pcm)});
  // The stored length disagrees: the bytes that follow decide.
  entries.push_back({"odd.wav", test_support::leaf_se_member(1, 0, 8000, 8, 0, 5, pcm)});
  entries.push_back({"short.wav", pattern(10)});
  // Fills the package to 255 members. The header count passed below is 0, yet 254 files are
  // expected, so the command does not rely on that count.
  while (entries.size() < 255)
    entries.push_back({"s" + std::to_string(entries.size()) + ".wav",
                       test_support::leaf_se_member(1, 2, 11025, 16, 22050, 2, {1, 2})});
  const auto se = write("se.a", test_support::leaf_package(entries, 8164, 0));
  // A member skipped as too short is not written: the run does not end in success.
  EXPECT_EQ(run(40057, se, out_.string()), qm::command_result::ended);
  const file_map files = outputs();
  EXPECT_EQ(files.size(), 254u);
  EXPECT_FALSE(files.contains("short.wav"));

  // Builds a standard 44-byte PCM header. The RIFF size is the data plus 36: 4 for WAVE, 24 for
  // the format chunk and 8 for the data chunk's own header, so 1000 bytes of data give 1036.
  auto header = [](std::uint16_t ch, std::uint32_t rate, std::uint32_t byte_rate, std::uint16_t align,
                   std::uint16_t bits, std::uint32_t data) {
    test_support::byte_writer w;
    w.text("RIFF").le32(36 + data).text("WAVEfmt ").le32(16).le16(1).le16(ch).le32(rate).le32(byte_rate);
    w.le16(align).le16(bits).text("data").le32(data);
    return w.take();
  };
  byte_vector hit = header(2, 22050, 88200, 4, 16, 1000);
  hit.insert(hit.end(), pcm.begin(), pcm.end());
  EXPECT_EQ(files.at("hit.wav"), hit);
  // The zero byte rate and block align are carried over as stored, not recalculated, while the
  // data length is 1000 and not the stored 5.
  byte_vector odd = header(1, 8000, 0, 0, 8, 1000);
  odd.insert(odd.end(), pcm.begin(), pcm.end());
  EXPECT_EQ(files.at("odd.wav"), odd);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("short.wav"), std::string::npos);
}

TEST_F(leaf_package_test, movies_either_pick_gives_both) {
  const auto one = write("openning1.v", pattern(3000, 1));
  const auto two = write("openning2.v", pattern(5000, 2));
  for (const auto& pick : {one, two}) {
    SCOPED_TRACE(pick.filename().string());
    ui_.boxes.clear();
    // Emptied before each round, so the second pick cannot pass on files left by the first.
    std::filesystem::remove_all(out_);
    EXPECT_EQ(run(40054, pick, out_.string()), qm::command_result::success);
    EXPECT_EQ(lines(), std::vector<std::string>{done_line});
    EXPECT_EQ(outputs(), (file_map{{"openning1.avi", pattern(3000, 1)}, {"openning2.avi", pattern(5000, 2)}}));
  }
  // With the second movie gone, the first is still written and stays in place; the run then ends
  // with an error naming the file it could not find.
  std::filesystem::remove(two);
  std::filesystem::remove_all(out_);
  ui_.boxes.clear();
  EXPECT_EQ(run(40054, one, out_.string()), qm::command_result::ended);
  EXPECT_EQ(lines(), std::vector<std::string>{"[Error] ファイル｢openning2.v｣が発見できませんでした"});
  EXPECT_EQ(outputs(), (file_map{{"openning1.avi", pattern(3000, 1)}}));
}

TEST(leaf_names, px_and_events_rules) {
  using qm::leaf_handling;
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::images, "ev01.px"), "ev01.BMP");
  // The match is case-sensitive, so a name ending in PX is left as it is.
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::images, "ev01.PX"), "ev01.PX");
  // Only the last two characters are compared and replaced, so the bare name works without a stem
  // or a dot.
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::images, "px"), "BMP");
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::map, "a.fmp"), "a.fmp");
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::events, "ev0102"), "ev01BMP");
  // Two characters is the shortest event name that works: both are cut and only BMP remains. A
  // single character has nothing to cut and yields no name, which the egbg.a run reports as a
  // refused member.
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::events, "ab"), "BMP");
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::events, "a"), std::nullopt);
  // Sound members keep their names even when they end in px.
  EXPECT_EQ(qm::leaf_member_file_name(leaf_handling::sounds, "x.px"), "x.px");
}

}  // namespace
}  // namespace plain_archive_test
