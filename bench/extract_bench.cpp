// Extracting a GIFT archive of 1,000 members of 100 to 300 KB (about 200 MB)
// against `cp -r` of the same member files, in the same run and from the same
// page cache. Prints the best of five runs of each and our time as a ratio of cp's.
//
// usage: extract_bench [folder to work in: a fresh one is made beneath it] [members]
#include "converter/extractors/august_nsa_archives.h"
#include "converter/extractors/circus_archive.h"
#include "converter/extractors/gift_archive.h"
#include "converter/extractors/libido_archive.h"
#include "converter/extractors/patisserie_lst_archive.h"
#include "converter/extractors/ryokucha_archive.h"
#include "converter/extractors/unison_archives.h"
#include "converter/extractors/witch_archive.h"
#include "converter/extractors/xuse_archives.h"
#include "platform/headless_ui.h"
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
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string member_name(std::size_t i) {
  // A few folders, as a game's data would have them.
  static const char* folders[] = {"bgm", "cg\\ev", "cg\\bg", "voice", "se"};
  char name[64];
  std::snprintf(name, sizeof name, "%s\\m%05zu.bin", folders[i % 5], i);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_extract_bench.");
  const fs::path& work = scratch.path();
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 1000;

  const fs::path pak = work / "sample.pak";
  std::uint64_t total = 0;
  {
    std::mt19937 sizes(7);
    std::vector<test_support::archive_entry> members(count);
    for (std::size_t i = 0; i < count; ++i) {
      members[i].name = member_name(i);
      members[i].bytes = test_support::noise_bytes(100'000 + sizes() % 200'001, static_cast<std::uint32_t>(i));
      total += members[i].bytes.size();
      std::string rel = members[i].name;
      std::replace(rel.begin(), rel.end(), '\\', '/');
      test_support::write_file(work / "members" / rel, members[i].bytes);
    }
    test_support::write_file(pak, test_support::gift_pak(members));
  }

  platform::headless_ui ui;
  const std::string cp =
      "cp -r " + test_support::shell_quoted(work / "members") + " " + test_support::shell_quoted(work / "out_cp");
  // Each side starts with no dirty pages of the other waiting to be written back.
  const auto fresh_outputs = [&] {
    fs::remove_all(work / "out_cp");
    fs::remove_all(work / "out_ours");
    fs::create_directories(work / "out_ours");
    ::sync();
  };
  int result = 0;
  bool copied = true;
  const auto [cp_time, ours] = test_support::best_of_turns(
      5, fresh_outputs,
      [&] {
        if (std::system(cp.c_str()) != 0) copied = false;
      },
      [&] { result = qm::extract_gift_gamedata(ui, {.input = pak, .output = (work / "out_ours").string() + "/"}); });
  if (!copied || result != 1 || !ui.boxes.empty()) {
    std::cerr << (copied ? "extraction failed\n" : "cp failed\n");
    return 1;
  }
  std::printf("GIFT extract: %zu members, %.0f MB\n", count, static_cast<double>(total) / 1e6);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp\n", cp_time, ours, ours / cp_time);
  return 0;
}
