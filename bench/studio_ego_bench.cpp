// 40011 (the Studio e･go! TypeⅢ name-list worker) on an archive of 5,000
// members in 20 folders (300 MB by default) against `cp -r` of the same member
// files, in the same run and from the same page cache. Prints the best of a few
// runs of each and our time as a ratio of cp's.
//
// usage: studio_ego_bench [folder to work in: a fresh one is made beneath it] [megabytes] [members]
#include "converter/extractors/studio_ego.h"

#include "platform/headless_ui.h"
#include "tests/support/converter/studio_ego_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(), "qm_ego_bench.");
  const fs::path& work = scratch.path();
  const std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 300;
  const std::size_t count = argc > 3 ? std::stoul(argv[3]) : 5000;
  const std::size_t per_member = megabytes * 1'000'000 / count;

  fs::create_directories(work / "members");
  {
    std::vector<test_support::ego_member> members;
    for (std::size_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02zu\\m%05zu.bin", i % 20, i);
      members.push_back({name, test_support::noise_bytes(per_member, static_cast<std::uint32_t>(i + 1))});
      std::string rel = name;
      rel[3] = '/';
      fs::create_directories((work / "members" / rel).parent_path());
      std::ofstream(work / "members" / rel, std::ios::binary)
          .write(reinterpret_cast<const char*>(members.back().bytes.data()), static_cast<std::streamsize>(per_member));
    }
    const auto dat = test_support::ego_name_list(qm::studio_ego_format::type3, members);
    std::ofstream(work / "data.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(dat.data()), static_cast<std::streamsize>(dat.size()));
  }

  platform::headless_ui ui;
  platform::set_current_ui(&ui);
  const double base = test_support::cp_r_seconds(3, work / "members", work / "out_cp");
  int result = 0;
  const double ours = test_support::best_of(
      3,
      [&] {
        fs::remove_all(work / "out_ours");
        fs::create_directories(work / "out_ours");
        ::sync();
      },
      [&] {
        result = qm::extract_studio_ego_type3(
            ui, {.input = work / "data.dat", .output = (work / "out_ours").string() + "/"});
      });
  platform::set_current_ui(nullptr);
  if (result != 1 || !ui.boxes.empty()) {
    std::cerr << "extraction failed\n";
    return 1;
  }
  std::printf("40011 TypeⅢ .dat: %zu members in 20 folders, %zu MB\n", count, megabytes);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp\n", base, ours, ours / base);
  return 0;
}
