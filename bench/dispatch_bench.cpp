// regrips-wav through the whole command body (picks, worker, report) against
// cp of the same file, measured in the same run. Prints our time / cp's time.
#include "converter/app/dispatch.h"

#include "platform/headless_ui.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::best_of;

// Lets the scratch folder's path hold spaces or quotes: the cp command goes through the shell.
std::string quoted(const std::filesystem::path& p) { return test_support::shell_quoted(p); }

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const test_support::scratch_folder scratch(std::filesystem::temp_directory_path(), "dispatch_bench.");
  const auto& dir = scratch.path();
  std::filesystem::create_directories(dir / "out");
  auto input = dir / "x.wrg";
  {
    // The fixed seed gives the same bytes in every run, so figures from different runs stay
    // comparable.
    std::mt19937 rng(1);
    std::vector<char> block(1 << 20);
    std::ofstream out(input, std::ios::binary);
    // One 1 MiB block is refilled with fresh noise for each MiB written, so memory stays small
    // however large the file asked for.
    for (std::size_t m = 0; m < megabytes; ++m) {
      for (auto& c : block) c = static_cast<char>(rng());
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  std::string cp = "cp " + quoted(input) + " " + quoted(dir / "copy.bin");
  double baseline = best_of(3, [&] {
    if (std::system(cp.c_str()) != 0) std::perror("cp");
  });
  bool ok = true;
  double ours = best_of(3, [&] {
    // A new ui each round holds exactly one input pick and one output pick, with nothing left from
    // the round before.
    platform::headless_ui ui;
    ui.input_picks.push_back(input.string());
    ui.output_picks.push_back((dir / "out").string());
    // After a failed round the && skips the command in later ones, so the time means nothing then;
    // the FAILED mark and exit status 1 say so.
    ok = ok && qm::run_command(40228, ui) == qm::command_result::success;
  });

  std::printf("regrips-wav %zu MiB: ours %.3f s, cp %.3f s, ratio %.2f%s\n", megabytes, ours, baseline, ours / baseline,
              ok ? "" : " (command FAILED)");
  return ok ? 0 : 1;
}
