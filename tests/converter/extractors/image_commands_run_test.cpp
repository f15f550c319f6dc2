// The image commands as a user runs them: `quillmarch-tern run ID --input
// FOLDER --output FOLDER </dev/null`, its exit status, the boxes on standard
// output and the progress on standard error.
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/converter/image_head_writers.h"
#include "tests/support/converter/pdt10_writer.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace image_commands_run_test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test_support::read_file;
using test_support::shell_quoted;
using test_support::write_file;

// The status stays -1 unless the child process ended by itself, so a crash by signal can't be
// taken for exit status 0 or 1.
struct run_result {
  int status = -1;
  std::string out, err;
};

std::string text_of(const fs::path& p) {
  const bytes b = read_file(p);
  return std::string(b.begin(), b.end());
}

class image_commands_run : public test_support::scratch_test {
 protected:
  image_commands_run() : test_support::scratch_test("image_run") {}
  // Runs the base SetUp before dir_ is used. Only in_ is created here; out_ is just a path, so a
  // run starts without an output folder.
  void SetUp() override {
    test_support::scratch_test::SetUp();
    in_ = dir_ / "in";
    out_ = dir_ / "out";
    fs::create_directories(in_);
  }
  // Goes through the shell because the redirections are part of the command. Both captured streams
  // land beside in_ and out_, not inside them, so they never show up as inputs or in outputs().
  run_result run(int id) {
    const fs::path prog = fs::path(QM_BINARY_DIR) / "converter" / "quillmarch-tern";
    EXPECT_TRUE(fs::exists(prog)) << "build quillmarch-tern first";
    // Standard input is /dev/null, so a program that asked a question would meet end of file
    // instead of hanging the test.
    const std::string cmd = shell_quoted(prog) + " run " + std::to_string(id) + " --input " +
                            shell_quoted(in_.string() + "/") + " --output " + shell_quoted(out_.string() + "/") +
                            " </dev/null >" + shell_quoted(dir_ / "stdout") + " 2>" + shell_quoted(dir_ / "stderr");
    // std::system gives a wait status, not the exit code, so it has to be decoded: on Linux an
    // exit code of 1 arrives here as 256.
    const int raw = std::system(cmd.c_str());
    run_result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = text_of(dir_ / "stdout");
    r.err = text_of(dir_ / "stderr");
    // Plain lines only: no screen, cursor or colour sequences anywhere.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    return r;
  }
  // Reads the top level of out_ into a map by file name. Comparing whole maps checks names and
  // bytes together, and a surplus file fails as surely as a lacking one.
  std::map<std::string, bytes> outputs() const {
    std::map<std::string, bytes> m;
    for (const auto& name : test_support::names_in(out_)) m[name] = read_file(out_ / name);
    return m;
  }
  fs::path in_, out_;
};

// One line with its newline. Comparing all of standard output with it also rules out a second box.
const std::string completed = "[Quillmarch Tern] 処理を完了しました\n";

TEST_F(image_commands_run, pdt10_folder_converts_and_reports) {
  std::map<std::string, bytes> expected;
  for (const auto& c : test_support::pdt10_token_cases()) {
    write_file(in_ / (std::string(c.name) + ".pdt"), test_support::pdt10_file(c.width, c.height, c.data));
    expected[std::string(c.name) + ".bmp"] = test_support::expected_pdt10_bmp(c.width, c.height, c.expected);
  }
  // Two rows each, so that the step from one row to the next is exercised at every width, from a
  // single pixel to 4100.
  for (std::uint32_t width : {1u, 3u, 256u, 4100u}) {
    const auto picture = test_support::pdt10_picture(width, 2, width);
    const std::string base = "w" + std::to_string(width);
    write_file(in_ / (base + ".pdt"), test_support::pdt10_file(width, 2, test_support::pdt10_encode(picture)));
    expected[base + ".bmp"] = test_support::expected_pdt10_bmp(width, 2, picture);
  }
  const run_result r = run(40029);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, completed);
  // The count comes from the map, so it follows the list of token cases: those plus the four
  // widths.
  EXPECT_NE(r.err.find("Convert File Num:" + std::to_string(expected.size()) + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(outputs(), expected);
}

TEST_F(image_commands_run, pdt10_damaged_files_fail_the_run) {
  const auto picture = test_support::pdt10_picture(6, 6, 1);
  write_file(in_ / "good.pdt", test_support::pdt10_file(6, 6, test_support::pdt10_encode(picture)));
  bytes bad = test_support::pdt10_file(6, 6, test_support::pdt10_encode(picture));
  // One changed byte makes the file invalid while its length stays right. The cut to 31 bytes
  // below starts from this changed copy, so short.pdt carries both faults.
  bad[7] = 1;
  write_file(in_ / "bad.pdt", bad);
  bad.resize(31);
  write_file(in_ / "short.pdt", bad);
  const run_result r = run(40029);
  EXPECT_EQ(r.status, 1);
  // The good picture is still written: a damaged neighbour changes the exit status, not the other
  // results.
  EXPECT_EQ(outputs(), (std::map<std::string, bytes>{{"good.bmp", test_support::expected_pdt10_bmp(6, 6, picture)}}));
  // One box, naming both, and no completion box.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("bad.pdt"), std::string::npos);
  EXPECT_NE(r.out.find("short.pdt"), std::string::npos);
  EXPECT_EQ(r.out.find("処理を完了しました"), std::string::npos);
  // Counts the files converted, not the three found.
  EXPECT_NE(r.err.find("Convert File Num:1\n"), std::string::npos) << r.err;
}

TEST_F(image_commands_run, pdt10_nothing_to_convert_exits_1_without_a_box) {
  // in_ is empty. The reason goes to standard error only, where it names the extension looked for,
  // and standard output stays empty.
  const run_result r = run(40240);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(".pdt"), std::string::npos) << r.err;
}

TEST_F(image_commands_run, xchange_and_light_commands) {
  const bytes bmp = test_support::bmp_member(10, 10, 3);
  write_file(in_ / "a.bbm", test_support::bbm_from_bmp(bmp));
  run_result r = run(40060);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, completed);
  EXPECT_EQ(outputs(), (std::map<std::string, bytes>{{"a.bmp", bmp}}));

  fs::remove_all(out_);
  // Ten bytes are too few for an MGF head. a.bbm is still in the folder during this second run,
  // but the command deals with another extension.
  write_file(in_ / "b.mgf", bytes(10, 1));
  r = run(40093);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("b.mgf"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("処理を完了しました"), std::string::npos);
}

}  // namespace
}  // namespace image_commands_run_test
