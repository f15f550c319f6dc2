// The whole converter started as a user starts it, `quillmarch-tern run 40019
// --input a.bid --output DIR/` on a LIBIDO archive, against `cp` of the same
// member files run beside it in turns, from the same page cache and onto the
// same disk. Prints the medians of the turns and our time as a ratio of cp's:
//   one member of 2 MB                    vs  cp of that file
//   1,000 members of 100 to 300 KB        vs  cp -r of the members
//   10,000 members of 1 to 8 KB           vs  cp -r of the members
//   20 members of 20 MB                   vs  cp -r of the members
// Here the program's start counts as much as its writing: the small runs show
// what a script that converts many files one by one pays each time.
//
// usage: program_extract_bench [folder to work in: a fresh one is made beneath it] [scale] [quillmarch-tern]
//   scale multiplies the member counts (0.1 for a quick run); the program is
//   the one built beside this bench unless named; an empty work folder is the
//   temporary folder.
#include "tests/support/converter/plain_archive_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::run_or_die;
using test_support::shell_quoted;

namespace {

struct extraction {
  const char* what;
  std::size_t count;
  std::size_t smallest, largest;  // member sizes, drawn evenly between
  int turns;
  bool one_file;  // the baseline copies the one member as a file, not the folder
};

// The members as files under `work`/members and as the archive `work`/a.bid;
// gives their total size.
std::uint64_t write_inputs(const fs::path& work, const extraction& e) {
  std::mt19937 sizes(7);
  std::vector<test_support::archive_entry> members(e.count);
  std::uint64_t total = 0;
  fs::create_directories(work / "members");
  for (std::size_t i = 0; i < e.count; ++i) {
    char name[32];  // the index holds 16 bytes: counts below 10^10 fit
    std::snprintf(name, sizeof name, "m%05zu.bin", i);
    members[i].name = name;
    members[i].bytes =
        test_support::noise_bytes(e.smallest + sizes() % (e.largest - e.smallest + 1), static_cast<std::uint32_t>(i));
    total += members[i].bytes.size();
    test_support::write_file(work / "members" / name, members[i].bytes);
  }
  test_support::write_file(work / "a.bid", test_support::libido_bid(members));
  return total;
}

void run(const fs::path& base, const std::string& program, const extraction& e) {
  const fs::path work = base / "run";
  const std::uint64_t total = write_inputs(work, e);
  const fs::path out_cp = work / "out_cp", out_ours = work / "out_ours";
  const bool one = e.one_file;
  // One member is copied as the file it is; more as the folder they make.
  const std::string cp = "cp " + shell_quoted(work / "members" / "m00000.bin") + " " + shell_quoted(out_cp / "");
  // Progress lines go to a file: a terminal would time its own drawing.
  const std::string ours = shell_quoted(program) + " run 40019 --input " + shell_quoted(work / "a.bid") + " --output " +
                           shell_quoted(out_ours / "") + " > " + shell_quoted(work / "boxes") + " 2> " +
                           shell_quoted(work / "progress");
  // Each side starts with no dirty pages of the other waiting to be written back.
  const auto prepare = [&] {
    fs::remove_all(out_cp);
    fs::remove_all(out_ours);
    if (one) fs::create_directories(out_cp);
    fs::create_directories(out_ours);
    ::sync();
  };
  const auto copy = [&] {
    if (one)
      run_or_die(cp);
    else
      test_support::copy_folder(work / "members", out_cp);
  };
  // Exit status 0 only when every member was written; one untimed turn also
  // brings the program and the input into the page cache.
  const auto extract = [&] { run_or_die(ours); };
  prepare();
  copy();
  extract();
  const auto [t_cp, t_ours] = test_support::median_of_turns(e.turns, prepare, copy, extract);
  // A fast wrong answer is no answer.
  run_or_die("diff -r " + shell_quoted(work / "members") + " " + shell_quoted(out_ours));
  const char* baseline = one ? "cp" : "cp -r";
  std::printf(
      "%s: members %zu, %.1f MB (median of %d turns)\n  %-10s %.4f s\n  ours       %.4f s\n  ratio      %.2f x %s\n",
      e.what, e.count, static_cast<double>(total) / 1e6, e.turns, baseline, t_cp, t_ours, t_ours / t_cp, baseline);
  std::fflush(stdout);
  fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
  const test_support::scratch_folder scratch(argc > 1 && *argv[1] ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_program_bench.");
  const double scale = argc > 2 ? std::stod(argv[2]) : 1.0;
  const std::string program = argc > 3 ? std::string(argv[3]) : std::string(QM_TERN_PROGRAM);
  const auto scaled = [&](std::size_t n) { return std::max<std::size_t>(1, static_cast<std::size_t>(n * scale)); };

  const extraction runs[] = {
      {"one member", 1, 2'000'000, 2'000'000, 21, true},
      {"LIBIDO, 100 to 300 KB", scaled(1000), 100'000, 300'000, 7, false},
      {"LIBIDO, 1 to 8 KB", scaled(10'000), 1'000, 8'000, 7, false},
      {"LIBIDO, 20 MB", scaled(20), 20'000'000, 20'000'000, 5, false},
  };
  for (const auto& e : runs) run(scratch.path(), program, e);
  return 0;
}
