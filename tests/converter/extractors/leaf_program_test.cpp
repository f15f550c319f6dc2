// `quillmarch-tern run` on うたわれるもの's files: the program as users call it,
// its printed boxes and its exit status.
#include "converter/extractors/leaf_package.h"
#include "converter/extractors/leaf_package_format.h"
#include "plain_archive_fixture.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/shared/tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace plain_archive_test {
namespace {

using test_support::byte_vector;
using test_support::shell_quoted;

// Starts the built converter as a separate process, through a shell inside the fixture's own
// folder, and compares exit status, standard output and the files left on disk with what a user
// should get. A test first writes its inputs, since the process sees only the disk, then calls
// run_program and reads the result from program_run. The extraction tests need nothing beyond the
// shared archive fixture. The editor tests derive a fixture that builds a large sys.a and keeps
// its bytes in before_, which has to happen before the program runs, because that copy is what the
// later comparisons rest on.
struct program_run {
  // Stays -1 when the shell could not be started, which matches neither 0 nor 1, so such a run
  // fails the test's status check.
  int status = -1;
  std::string out;  // standard output: the boxes
};

// Runs the converter in `dir` through the shell; `prefix` goes before it (limits, traps).
program_run run_program(const std::filesystem::path& dir, const std::string& args, const std::string& prefix = "") {
  const std::filesystem::path prog = std::filesystem::path(QM_BINARY_DIR) / "converter" / "quillmarch-tern";
  // exec replaces the shell with the program, so the status collected later is the program's own.
  // The folder and program path are quoted, but args goes in bare so that the shell splits it into
  // words. Standard error is dropped and cannot mix with the boxes.
  const std::string cmd =
      "cd " + shell_quoted(dir) + " && " + prefix + "exec " + shell_quoted(prog) + " " + args + " 2>/dev/null";
  program_run r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  // Reads until the end of the pipe before pclose: a program still printing would otherwise block
  // or lose its reader, and out would be incomplete.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = ::pclose(p);
  // A death by signal becomes 128 plus the signal number, as shells report it: a segmentation
  // fault (11) gives 139 and cannot pass for the refusal status 1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

class leaf_program_test : public archive_test {};

TEST_F(leaf_program_test, run_40056_extracts_demo_a) {
  // 1024 palette bytes are 256 entries of four, and the 2 by 2 picture has one index per cell,
  // here 1 to 4 so that a swapped row or column shows.
  const byte_vector image = test_support::leaf_palette_image(2, 2, byte_vector(1024, 0x20), {1, 2, 3, 4});
  const byte_vector other = pattern(60);
  write("demo.a", test_support::leaf_package({{"ev01.px", image}, {"ev02.bmp", other}, {"UPPER.PX", other}}, 3108));
  const program_run a = run_program(dir_, "run 40056 --input demo.a --output out");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "[Quillmarch Tern] 処理を完了しました\n");
  const file_map first = outputs();
  // Three members in, three files out. The picture changes format and extension, while ev02.bmp
  // and UPPER.PX keep both name and bytes.
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first.at("ev02.bmp"), other);
  EXPECT_EQ(first.at("UPPER.PX"), other);
  const auto bmp = test_support::read_bmp(first.at("ev01.BMP"));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->cells, (std::vector<std::uint32_t>{1, 2, 3, 4}));

  // With the first output gone, equal contents can only come from the second run, so a trailing
  // separator on the output folder makes no difference.
  std::filesystem::remove_all(out_);
  EXPECT_EQ(run_program(dir_, "run 40056 --input demo.a --output out/").status, 0);
  EXPECT_EQ(outputs(), first);
}

TEST_F(leaf_program_test, run_40056_refuses_a_bad_magic) {
  write("demo.a", test_support::leaf_package({{"ev01.px", pattern(40)}}, 3108, std::nullopt, 0x1234));
  // The folder has to be absent beforehand for the last check to mean anything: a refused package
  // must not even create it.
  std::filesystem::remove_all(out_);
  const program_run r = run_program(dir_, "run 40056 --input demo.a --output out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[FileError] ｢うたわれるもの｣パッケージファイルではありません\n");
  EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(leaf_program_test, run_40054_copies_both_movies) {
  write("openning1.v", pattern(700, 1));
  write("openning2.v", pattern(900, 2));
  // Only the second movie is named as input, yet both come out, with unchanged bytes under .avi
  // names. Different pattern seeds and lengths would expose a swap.
  const program_run r = run_program(dir_, "run 40054 --input openning2.v --output out");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(outputs(), (file_map{{"openning1.avi", pattern(700, 1)}, {"openning2.avi", pattern(900, 2)}}));
}

TEST_F(leaf_program_test, run_40089_brightens_a_palette) {
  // One pixel of index 7, padded to the four bytes that a BMP row takes at least.
  write("pic.bmp", test_support::bmp8(1, 1, byte_vector(1024, 100), {7, 0, 0, 0}));
  const program_run r = run_program(dir_, "run 40089 --input pic.bmp");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[Quillmarch Tern] Done!\n");
  const byte_vector out = test_support::read_file(dir_ / "pic最適化.bmp");
  // The palette starts after the 14-byte file header and the 40-byte info header, at 54, and runs
  // 1024 bytes to 1078. The curve takes 100 to 252 in all four bytes of an entry, the fourth
  // included.
  EXPECT_EQ(byte_vector(out.begin() + 54, out.begin() + 1078), byte_vector(1024, 252));
}

class leaf_editor_program_test : public archive_test {
 protected:
  // The base set-up goes first because it provides dir_, on which the game folder is built.
  void SetUp() override {
    archive_test::SetUp();
    game_ = dir_ / "game";
    std::filesystem::create_directories(game_);
    test_support::make_sparse_sys_a(game_ / "sys.a", 24'660'000);
    before_ = test_support::read_file(game_ / "sys.a");
  }
  std::filesystem::path game_;
  byte_vector before_;
};

TEST_F(leaf_editor_program_test, ok_rewrites_the_records) {
  const program_run r = run_program(dir_, "run 40115 --input game/ --answer ok");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("[Quillmarch Tern] Done!\n"), std::string::npos) << r.out;
  const byte_vector after = test_support::read_file(game_ / "sys.a");
  ASSERT_EQ(after.size(), before_.size());
  // The expected file is the old one with just the records laid over it, so the comparison also
  // catches any change outside them.
  byte_vector want = before_;
  const byte_vector records = qm::leaf_status_records();
  std::copy(records.begin(), records.end(), want.begin() + qm::leaf_package_format::status_records_at);
  EXPECT_TRUE(after == want);
  struct stat st {};
  ASSERT_EQ(::stat((game_ / "sys.a").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits. A rewrite
  // through a new file with default permissions would fail here.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(test_support::names_in(game_), std::vector<std::string>{"sys.a"});
}

TEST_F(leaf_editor_program_test, cancel_and_missing_end_with_status_1) {
  program_run r = run_program(dir_, "run 40115 --input game/ --answer cancel");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[Quillmarch Tern] 処理を中断しました\n"), std::string::npos) << r.out;
  EXPECT_TRUE(test_support::read_file(game_ / "sys.a") == before_);

  // The answer is ok here, so the status comes from the missing sys.a alone. The output is
  // compared whole: one box, and no question before it.
  std::filesystem::create_directories(dir_ / "empty");
  r = run_program(dir_, "run 40115 --input empty/ --answer ok");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "[Quillmarch] ファイルが見つかりません\n");
}

TEST_F(leaf_editor_program_test, a_failed_write_leaves_sys_a_whole) {
  test_support::write_file(game_ / "sys.old", pattern(10));
  // Files may not grow past about 5 MB: the new sys.a cannot be written.
  const program_run r = run_program(dir_, "run 40115 --input game/ --answer ok", "trap '' XFSZ; ulimit -f 10000; ");
  // Ignoring XFSZ survives exec and turns the size limit into a failed write instead of a kill,
  // which would give 153 on Linux. The limit is 10000 blocks of 512 bytes, 5,120,000 in all, well
  // under the 24,660,000 bytes of sys.a.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("[error] error\n"), std::string::npos) << r.out;
  EXPECT_TRUE(test_support::read_file(game_ / "sys.a") == before_);
  EXPECT_EQ(test_support::read_file(game_ / "sys.old"), pattern(10));
  // Neither a partly written new file nor a renamed copy may remain beside the two files that were
  // there.
  EXPECT_EQ(test_support::names_in(game_), (std::vector<std::string>{"sys.a", "sys.old"}));
}

}  // namespace
}  // namespace plain_archive_test
