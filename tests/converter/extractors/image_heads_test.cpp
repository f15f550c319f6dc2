// The head converters through their commands: generated disguised files in,
// byte-exact BMP or PNG files out; the compressed XChange files; the
// リトルMyメイド refusal; the MGF tree mirrored under the output folder.
#include "converter/extractors/image_heads.h"

#include "converter/app/command_table.h"
#include "converter/media/png_to_bmp.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/converter/image_head_writers.h"
#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/converter/szdd_writer.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace image_heads_test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using file_map = std::map<std::string, bytes>;
using test_support::bmp_member;
using test_support::read_file;
using test_support::write_file;

// Keys are paths relative to the folder, such as a/x.png, so trees can be compared whole. The
// error_code forms keep a folder that doesn't exist from throwing: it gives an empty map, which is
// what tests expect when nothing was written. Empty folders leave no trace in the result.
file_map files_under(const fs::path& folder) {
  file_map m;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) m[fs::relative(it->path(), folder).string()] = read_file(it->path());
  return m;
}

// Runs commands inside the test process with a headless user interface. ui_ holds what the latest
// run showed, so completed() and expect_listed() speak of that run only and have to be called
// before the next one.
class heads_test : public test_support::scratch_test {
 protected:
  heads_test() : test_support::scratch_test("heads") {}
  void SetUp() override {
    test_support::scratch_test::SetUp();
    in_ = dir_ / "in";
    out_ = dir_ / "out";
    fs::create_directories(in_);
  }
  qm::command_result run(int id, const fs::path& input, const fs::path& output) {
    // A fresh object drops the boxes of the run before; without this the checks for exactly one
    // box would fail from the second run of a loop onwards.
    ui_ = platform::headless_ui();
    ui_.input_picks = {input.string()};
    ui_.output_picks = {output.string()};
    return qm::run_command(id, ui_);
  }
  qm::command_result run(int id) { return run(id, in_, out_); }
  bool completed() const {
    return ui_.boxes.size() == 1 && platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text) ==
                                        "[Quillmarch Tern] 処理を完了しました";
  }
  // The one box of a failed run, which names `name`.
  void expect_listed(const std::string& name) const {
    // Guards the boxes[0] below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find(name), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(ui_.boxes[0].text.find("処理を完了しました"), std::string::npos);
  }
  fs::path in_, out_;
};

// One converter and how to feed it: disguise turns a plain BMP into the file the converter reads,
// and a successful run has to give that same BMP back. The extension is in lower case letters,
// which the tests rely on when they build the upper case form.
struct head_case {
  int id;
  const char* extension;
  const char* input_title;
  std::function<bytes(const bytes& bmp)> disguise;
  std::function<bool(platform::ui&, const qm::command_args&, std::string_view)> worker;
  std::size_t head;  // inputs shorter than this are skipped
};

// Built on the first call and shared afterwards, so the returned reference stays valid for all
// tests.
const std::vector<head_case>& head_cases() {
  static const std::vector<head_case> cases = {
      {40060, "bbm", "変換対象ﾌｧｲﾙ(*.bbm)のある場所", test_support::bbm_from_bmp, qm::convert_xchange_bbm, 54},
      {40062, "zbm", "変換対象ﾌｧｲﾙのある場所",
       [](const bytes& bmp) { return test_support::szdd_compress(test_support::zbm_content_from_bmp(bmp)); },
       qm::convert_xchange_lz_bbm, 54},
      {40020, "ggf", "変換対象ﾌｧｲﾙ(*.ggf)のある場所", [](const bytes& bmp) { return test_support::ggf_from_bmp(bmp); },
       qm::convert_campus_ggf, 12},
      {40021, "bmp", "変換対象ﾌｧｲﾙ(*.bmp)のある場所", test_support::lmb_from_bmp, qm::restore_little_my_maid_bmp, 2},
  };
  return cases;
}

TEST_F(heads_test, rows) {
  const auto& table = qm::standard_command_table();
  for (const auto& c : head_cases()) {
    const qm::command_row* row = table.find(c.id);
    // Must be an ASSERT, as the row is dereferenced right after it.
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->input, qm::input_kind::folder);
    EXPECT_EQ(row->input_title, c.input_title);
    EXPECT_EQ(row->output_title, "展開後の保存先を指定");
  }
  for (int id : {40093, 40094, 40237, 40238}) {
    const qm::command_row* row = table.find(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->input_title, "画像ファイルのある場所");
  }
}

TEST_F(heads_test, generated_inputs_become_byte_exact_bmps) {
  for (const auto& c : head_cases()) {
    SCOPED_TRACE(c.id);
    // All cases use the same two folders. Emptying both keeps files of the previous case out of
    // the exact comparison at the end.
    fs::remove_all(in_);
    fs::remove_all(out_);
    fs::create_directories(in_);
    const bytes a = bmp_member(5, 3, 1), b = bmp_member(64, 40, 2);
    write_file(in_ / (std::string("a.") + c.extension), c.disguise(a));
    std::string upper = c.extension;
    // Right for lower case ASCII letters only: 'b' - 'a' + 'A' is 'B', while a digit such as '1'
    // would become control character 17.
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    write_file(in_ / ("b." + upper), c.disguise(b));
    // Valid content under a foreign extension. It must not be converted, which shows that files
    // are chosen by extension and not by content.
    write_file(in_ / "other.dat", c.disguise(a));
    EXPECT_EQ(run(c.id), qm::command_result::success);
    EXPECT_TRUE(completed());
    EXPECT_EQ(files_under(out_), (file_map{{"a.bmp", a}, {"b.bmp", b}}));
  }
}

TEST_F(heads_test, no_match_ends_quietly_and_a_wrong_keyword_does_nothing) {
  for (const auto& c : head_cases()) {
    SCOPED_TRACE(c.id);
    fs::remove_all(out_);
    write_file(in_ / "x.txt", bytes(100, 1));
    // x.txt is the only file, so nothing matches: the result is ended rather than success, yet no
    // box appears. The MGF commands differ here and do show one.
    EXPECT_EQ(run(c.id), qm::command_result::ended);
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_TRUE(files_under(out_).empty());

    write_file(in_ / (std::string("y.") + c.extension), c.disguise(bmp_member(4, 4)));
    platform::headless_ui ui;
    // Calls the worker directly, past run_command, with a convertible file waiting. Both a wrong
    // keyword and an empty one must return false before anything is shown or written.
    EXPECT_FALSE(c.worker(ui, {.input = in_, .output = out_}, "WXYZ"));
    EXPECT_FALSE(c.worker(ui, {.input = in_, .output = out_}, std::string_view()));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(files_under(out_).empty());
    // Leaves x.txt alone in the folder, which the first half of the next case needs.
    fs::remove(in_ / (std::string("y.") + c.extension));
  }
}

TEST_F(heads_test, inputs_shorter_than_the_head_are_listed) {
  for (const auto& c : head_cases()) {
    SCOPED_TRACE(c.id);
    fs::remove_all(out_);
    const bytes a = bmp_member(3, 3);
    write_file(in_ / (std::string("good.") + c.extension), c.disguise(a));
    // Short of the head in the form the converter reads (the compressed one expands to it).
    const bytes short_head(c.head - 1, 0x11);
    // One byte short of the head: 53 bytes for the two XChange forms, 11 for ggf and 1 for bmp.
    // The compressed form is packed first, because its limit applies to the expanded data; the
    // packed file itself has another length.
    write_file(in_ / (std::string("short.") + c.extension),
               c.id == 40062 ? test_support::szdd_compress(short_head) : short_head);
    // One skipped file is enough to turn the result into ended, although the good file beside it
    // is converted and written.
    EXPECT_EQ(run(c.id), qm::command_result::ended);
    expect_listed(std::string("short.") + c.extension);
    EXPECT_EQ(files_under(out_), (file_map{{"good.bmp", a}}));
    fs::remove_all(in_);
    fs::create_directories(in_);
  }
}

TEST_F(heads_test, zbm_reference_into_the_initial_blanks) {
  // A BMP whose pixels hold 18 blanks past the inverted bytes, stored as a reference
  // into the window's fill.
  bytes bmp = bmp_member(16, 4);
  // Bytes 100 to 117 become blanks. They start just past the inverted range, so they are still
  // blanks in the ZBM content, where an inverted blank would be 0xDF.
  std::fill(bmp.begin() + 100, bmp.begin() + 118, 0x20);
  const bytes bbm = test_support::zbm_content_from_bmp(bmp);
  test_support::lzss_token_writer w;
  for (std::size_t i = 0; i < 100; ++i) w.literal(bbm[i]);
  // Writing began at 4080 and has reached 84 by now: 4000 still holds the fill.
  w.reference(4000, 18);
  // Goes on at 118, since the reference has already supplied the 18 bytes from 100 on.
  for (std::size_t i = 118; i < bbm.size(); ++i) w.literal(bbm[i]);
  write_file(in_ / "x.zbm", test_support::szdd_file(static_cast<std::uint32_t>(bbm.size()), w.bytes()));
  // And one stored plainly: without the magic it is taken as it is.
  const bytes plain = bmp_member(6, 6, 4);
  write_file(in_ / "y.zbm", test_support::zbm_content_from_bmp(plain));
  EXPECT_EQ(run(40062), qm::command_result::success);
  EXPECT_EQ(files_under(out_), (file_map{{"x.bmp", bmp}, {"y.bmp", plain}}));
}

TEST_F(heads_test, truncated_zbm_is_skipped_without_touching_a_users_dot_1) {
  fs::create_directories(out_);
  // Stands for a file of the user's whose name is close to the input's. It must survive unchanged,
  // and nothing else may remain beside it, not even a partial x.bmp.
  write_file(out_ / "x.1", bytes{'m', 'i', 'n', 'e'});
  bytes z = test_support::szdd_compress(test_support::zbm_content_from_bmp(bmp_member(30, 20, 5)));
  // Cuts the end only. The header still announces the full expanded size, so the loss shows when
  // the data runs out before that size is reached.
  z.resize(z.size() - 40);
  write_file(in_ / "x.zbm", z);
  EXPECT_EQ(run(40062), qm::command_result::ended);
  expect_listed("x.zbm");
  EXPECT_EQ(files_under(out_), (file_map{{"x.1", bytes{'m', 'i', 'n', 'e'}}}));
}

TEST_F(heads_test, zbm_made_by_debian_mscompress) {
  const std::string mscompress = test_support::find_tool("mscompress");
  // Only this test needs the external tool; on a machine without it the test is skipped and
  // doesn't fail.
  if (mscompress.empty()) GTEST_SKIP() << "mscompress is not installed";
  const bytes bmp = bmp_member(100, 50, 6);
  write_file(dir_ / "x.bbm", test_support::zbm_content_from_bmp(bmp));
  ASSERT_EQ(std::system((mscompress + " " + test_support::shell_quoted(dir_ / "x.bbm") + " >/dev/null 2>&1").c_str()),
            0);
  // The tool writes its result beside the input with an underscore after the name. Moving it gives
  // it the extension the command looks for and puts it in the input folder.
  fs::rename(dir_ / "x.bbm_", in_ / "x.zbm");
  EXPECT_EQ(run(40062), qm::command_result::success);
  EXPECT_EQ(files_under(out_), (file_map{{"x.bmp", bmp}}));
}

// A ZBM expands to a file whose first 100 bytes are inverted: the 54 of the head and, in
// a 16-bit picture, the first 23 pixels of its bottom row. A file shorter than that is
// inverted whole. Plain BBM files keep their 54.
TEST_F(heads_test, zbm_inverts_its_first_hundred_bytes) {
  test_support::bmp_fields f;
  f.width = 40;
  f.height = 3;
  f.bits = 16;
  std::vector<std::uint32_t> pixels(40 * 3);
  // The mask keeps each value within 15 bits. The largest here is 0x1234 + 97 x 119 = 16203, below
  // 0x7FFF, so all 120 pixels are distinct.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(0x1234 + 97 * i) & 0x7FFF;
  const bytes wide = test_support::make_bmp(f, pixels);
  ASSERT_GT(wide.size(), 100u);
  f.width = 10;
  f.height = 1;
  const bytes narrow = test_support::make_bmp(f, std::vector<std::uint32_t>(pixels.begin(), pixels.begin() + 10));
  ASSERT_GT(narrow.size(), 54u);
  // With a 54-byte head, ten 16-bit pixels make 74 bytes: more than the head and less than 100,
  // which is the case that is inverted whole.
  ASSERT_LT(narrow.size(), 100u);
  bytes wide_zbm = wide, narrow_zbm = narrow;
  // Inverted by hand, so that the boundary at 100 is fixed by this test and doesn't depend on the
  // fixture writer.
  for (std::size_t i = 0; i < 100; ++i) wide_zbm[i] = static_cast<std::uint8_t>(~wide_zbm[i]);
  for (auto& b : narrow_zbm) b = static_cast<std::uint8_t>(~b);
  write_file(in_ / "wide.zbm", test_support::szdd_compress(wide_zbm));
  write_file(in_ / "narrow.zbm", test_support::szdd_compress(narrow_zbm));
  EXPECT_EQ(run(40062), qm::command_result::success);
  EXPECT_EQ(files_under(out_), (file_map{{"narrow.bmp", narrow}, {"wide.bmp", wide}}));

  fs::remove_all(in_);
  fs::remove_all(out_);
  fs::create_directories(in_);
  // The same picture as a plain BBM. If this command also inverted 100 bytes, the pixels in bytes
  // 54 to 99 would come out flipped.
  write_file(in_ / "wide.bbm", test_support::bbm_from_bmp(wide));
  EXPECT_EQ(run(40060), qm::command_result::success);
  EXPECT_EQ(files_under(out_), (file_map{{"wide.bmp", wide}}));
}

TEST_F(heads_test, little_my_maid_refuses_the_input_folder_as_output) {
  const file_map inputs = {{"a.bmp", test_support::lmb_from_bmp(bmp_member(4, 4))}, {"b.bmp", bmp_member(2, 2)}};
  for (const auto& [name, b] : inputs) write_file(in_ / name, b);
  // Inputs and results both end in .bmp, so writing into the same folder would replace a.bmp with
  // its own result. The run has to stop before the first write, and the comparison below checks
  // that both files are untouched.
  EXPECT_EQ(run(40021, in_, in_), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(
      platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
      "[QuillmarchTern] 出力ファイルが入力ファイルと同じになるため、処理を中止しました\\n別の保存先を指定してください");
  EXPECT_EQ(files_under(in_), inputs);
}

// ---- MGF trees ------------------------------------------------------------------

class mgf_tree_test : public heads_test {
 protected:
  // Builds one tree for all MGF tests: two good pictures at different depths, one of them with an
  // upper case extension, a file too short for a head, a file whose head can be restored but whose
  // body is no PNG, and a file of another kind.
  void SetUp() override {
    heads_test::SetUp();
    fs::create_directories(in_ / "a");
    fs::create_directories(in_ / "b" / "c");
    x_png_ = test_support::make_png({.width = 7, .height = 5, .colour_type = 2});
    // Colour type 3 is a palette picture, here with 4 bits a pixel, beside the true colour type 2
    // above, so the BMP mode meets both forms.
    y_png_ = test_support::make_png({.width = 9, .height = 4, .colour_type = 3, .depth = 4});
    write_file(in_ / "a" / "x.mgf", test_support::mgf_from_png(x_png_, 1));
    write_file(in_ / "b" / "c" / "y.MGF", test_support::mgf_from_png(y_png_, 2));
    write_file(in_ / "a" / "tiny.mgf", bytes(10, 3));
    broken_ = test_support::mgf_from_png(std::string(200, 'q'), 3);
    write_file(in_ / "b" / "broken.mgf", broken_);
    write_file(in_ / "z.txt", bytes{1, 2});
  }
  // Where the tree lands: its absolute path under the output folder.
  std::string mirror(const std::string& rel) const {
    // An absolute path joined to the output folder would replace it, so the root is taken off:
    // with the input /t/in, a/x.png becomes t/in/a/x.png. lexically_normal works on the text alone
    // and doesn't ask the disk.
    return (fs::absolute(in_).lexically_normal().relative_path() / rel).string();
  }
  bytes png_bytes(const std::string& png) const { return bytes(png.begin(), png.end()); }
  // The reference comes from the same converter the program uses. It shows that the command passes
  // its picture through convert_png_to_bmp unchanged, not that the pixels are right. The work
  // files lie in dir_, outside both trees, and each call overwrites them.
  bytes as_bmp(const std::string& png) {
    write_file(dir_ / "ref.png", png_bytes(png));
    EXPECT_EQ(qm::convert_png_to_bmp(dir_ / "ref.png", dir_ / "ref.bmp"), 1);
    return read_file(dir_ / "ref.bmp");
  }
  bytes repaired_broken() const {
    bytes b = broken_;
    // The 16 bytes with which a PNG starts: the 8-byte signature, then the length 13 and the name
    // of the IHDR chunk. The rest of the broken file stays as it was stored.
    const bytes head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
  }
  std::string x_png_, y_png_;
  bytes broken_;
};

TEST_F(mgf_tree_test, pngs_land_at_the_absolute_path_also_through_dot_and_dot_dot) {
  // The second path is in/a/.././, which names the same folder. Both must land at the same place,
  // so the path has to be normalised before it is mirrored.
  for (const fs::path& input : {in_, in_ / "a" / ".." / "." / ""}) {
    SCOPED_TRACE(input.string());
    fs::remove_all(out_);
    EXPECT_EQ(run(40093, input, out_), qm::command_result::ended);
    expect_listed("tiny.mgf");
    // The PNG mode restores the head and doesn't look at the body, so broken.mgf gives a file here
    // and only tiny.mgf is listed.
    EXPECT_EQ(files_under(out_), (file_map{{mirror("a/x.png"), png_bytes(x_png_)},
                                           {mirror("b/c/y.png"), png_bytes(y_png_)},
                                           {mirror("b/broken.png"), repaired_broken()}}));
  }
}

TEST_F(mgf_tree_test, bmp_mode_converts_on_and_keeps_what_does_not_convert) {
  for (int id : {40094, 40238}) {
    SCOPED_TRACE(id);
    fs::remove_all(out_);
    // A PNG of the user's beside: replaced only where the PNG is the result.
    const bytes mine = {'m', 'i', 'n', 'e'};
    for (const char* png : {"a/x.png", "b/broken.png"}) {
      fs::create_directories((out_ / mirror(png)).parent_path());
      // x.mgf becomes a BMP, so the user's x.png must survive. broken.mgf can't become a BMP and
      // its PNG is kept as the result, so there the user's file is replaced.
      write_file(out_ / mirror(png), mine);
    }
    EXPECT_EQ(run(id), qm::command_result::ended);
    // Together with the next line this means one box that names both files, since each call
    // requires exactly one box.
    expect_listed("tiny.mgf");
    expect_listed("broken.mgf");
    EXPECT_EQ(files_under(out_), (file_map{{mirror("a/x.bmp"), as_bmp(x_png_)},
                                           {mirror("a/x.png"), mine},
                                           {mirror("b/c/y.bmp"), as_bmp(y_png_)},
                                           {mirror("b/broken.png"), repaired_broken()}}));
  }
}

// Nothing to convert is not done: the run says so and fails.
TEST_F(mgf_tree_test, a_tree_without_mgf_says_so_and_writes_nothing) {
  fs::remove_all(in_);
  fs::create_directories(in_ / "d");
  // A real extension of a picture, but not the one searched for, and one level down, so the search
  // has to enter d before it can say that nothing was found.
  write_file(in_ / "d" / "p.png", bytes{1, 2, 3});
  for (int id : {40093, 40094, 40237, 40238}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(run(id), qm::command_result::ended);
    EXPECT_FALSE(completed());
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text),
              "[QuillmarchTern] データが見つかりませんでした");
    EXPECT_TRUE(files_under(out_).empty());
  }
}

TEST_F(mgf_tree_test, listing_is_level_by_level_and_does_not_follow_folder_links) {
  // If the link were followed, the files of b would be listed a second time under a/link. A link
  // to a parent folder would never end.
  fs::create_directory_symlink(in_ / "b", in_ / "a" / "link");
  std::vector<fs::path> files;
  ASSERT_TRUE(qm::list_files_recursive(in_, files));
  // Files of the top folder come first, then those of a and b, then those one level deeper; within
  // a level the order is by name. The exact order is compared, so a listing in the order of the
  // disk would fail.
  const std::vector<fs::path> expected = {in_ / "z.txt", in_ / "a" / "tiny.mgf", in_ / "a" / "x.mgf",
                                          in_ / "b" / "broken.mgf", in_ / "b" / "c" / "y.MGF"};
  EXPECT_EQ(files, expected);
  files.clear();
  EXPECT_FALSE(qm::list_files_recursive(in_ / "missing", files));
}

TEST_F(mgf_tree_test, an_unlistable_folder_shows_the_error_box) {
  // A folder that can't be listed gives the general error box, not the one for a tree without
  // data.
  EXPECT_EQ(run(40093, in_ / "missing", out_), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(platform::headless_ui::box_line(ui_.boxes[0].caption, ui_.boxes[0].text), "[QuillmarchTern] エラーです");
}

}  // namespace
}  // namespace image_heads_test
