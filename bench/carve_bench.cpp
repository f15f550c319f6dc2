// The carvers on a generated package of RIFF members in junk: the plain carve
// against `cp` of the package (the same bytes read and written), and the
// automatic analysis of an enciphered package, key by key as the dispatch
// calls it, against the same cp. Prints ratios of times (ours / baseline).
#include "converter/extractors/signature_carvers.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

using test_support::best_of;

int run_cp(const fs::path& from, const fs::path& to) {
  const std::string cmd = "cp '" + from.string() + "' '" + to.string() + "'";
  return std::system(cmd.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int runs = 3;
  const test_support::scratch_folder scratch(fs::temp_directory_path(), "carve_bench.");
  const auto& dir = scratch.path();

  // Members of 64 KB to 1 MB with junk between: about 2,000 members per 400 MB.
  std::vector<test_support::bytes> members;
  std::vector<std::size_t> gaps;
  std::size_t total = 0;
  for (std::uint32_t i = 0; total < (megabytes << 20); ++i) {
    members.push_back(test_support::riff_member(65536 + (i * 7919u) % (1 << 18), i));
    gaps.push_back(100 + (i * 31u) % 3000);
    total += members.back().size() + gaps.back();
  }
  const auto pkg = test_support::build_package(members, gaps);
  const auto plain = dir / "plain.pak";
  test_support::write_file(plain, pkg.data);
  test_support::byte_writer enc;
  enc.bytes(pkg.data).xor_with(0xA7);
  const auto enciphered = dir / "game.pak";
  test_support::write_file(enciphered, enc.data());

  platform::headless_ui ui;
  auto clear = [&](const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
  };
  const double cp_time = best_of(
      runs, [&] { fs::remove(dir / "copy.pak"); }, [&] { run_cp(plain, dir / "copy.pak"); });
  const double carve_time = best_of(
      runs, [&] { clear(dir / "out"); }, [&] { qm::carve_riff_pieces(ui, {.input = plain, .output = dir / "out"}); });
  // The pieces themselves copied as files, as a user would copy the members.
  const double cp_r_time = best_of(
      runs, [&] { fs::remove_all(dir / "copy"); },
      [&] {
        const std::string cmd = "cp -r '" + (dir / "out").string() + "' '" + (dir / "copy").string() + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cp -r failed\n");
      });
  const double auto_time = best_of(
      runs, [&] { clear(dir / "auto"); },
      [&] {
        for (int key = 0; key <= 254; ++key)
          if (qm::carve_keyed_magic_pieces(
                  ui, {.input = enciphered, .output = dir / "auto", .key = static_cast<std::uint8_t>(key)}, "RIFF",
                  ".wav"))
            break;
      });

  std::printf("package: %zu MB, %zu members\n", pkg.data.size() >> 20, members.size());
  std::printf("cp:                    %.3f s\n", cp_time);
  std::printf("cp -r of the pieces:   %.3f s\n", cp_r_time);
  std::printf("plain carve:           %.3f s  ratio %.2f x cp, %.2f x cp -r\n", carve_time, carve_time / cp_time,
              carve_time / cp_r_time);
  std::printf("automatic (key 0xA7):  %.3f s  ratio %.2f x cp, %.2f x cp -r\n", auto_time, auto_time / cp_time,
              auto_time / cp_r_time);
  return 0;
}
