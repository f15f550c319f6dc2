// The image converters against a plain tool run beside them on the same
// files, in the same run and from the same page cache; prints the best of a
// few runs of each and our time as a ratio of the tool's:
//   PDT10 folder (40029) of 1280 x 960 pictures  vs  cp -r of the BMPs they become
//   lz_expand of a compressed file               vs  msexpand (Debian's mscompress)
//   XChange BBM folder (40060)                   vs  cp -r of the BBM files
//
// usage: image_bench [pdt files] [lz MiB] [bbm files] [bbm MB each]
#include "converter/extractors/image_heads.h"
#include "converter/extractors/pdt10_images.h"
#include "converter/toolkit/lz_expand.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/converter/image_head_writers.h"
#include "tests/support/converter/pdt10_writer.h"
#include "tests/support/converter/szdd_writer.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::best_of;
using test_support::run_or_die;
using test_support::shell_quoted;

constexpr int runs = 3;

void fresh(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
  ::sync();
}

void report(const char* what, double base, const char* base_name, double ours) {
  std::printf("%s\n  %-10s %.3f s\n  ours       %.3f s\n  ratio      %.2f x %s\n", what, base_name, base, ours,
              ours / base, base_name);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t pdt_files = argc > 1 ? std::stoul(argv[1]) : 100;
  const std::size_t lz_mib = argc > 2 ? std::stoul(argv[2]) : 64;
  const std::size_t bbm_files = argc > 3 ? std::stoul(argv[3]) : 200;
  const std::size_t bbm_mb = argc > 4 ? std::stoul(argv[4]) : 2;
  const fs::path work = fs::temp_directory_path() / ("qm_image_bench." + std::to_string(::getpid()));
  fs::remove_all(work);
  platform::headless_ui ui;

  // PDT10: ten different pictures, each written as several files.
  {
    constexpr std::uint32_t w = 1280, h = 960;
    fs::create_directories(work / "pdt");
    fs::create_directories(work / "bmp");
    std::size_t pdt_bytes = 0;
    for (std::uint32_t k = 0; k < 10 && k < pdt_files; ++k) {
      const auto picture = test_support::pdt10_picture(w, h, k + 1);
      const auto pdt = test_support::pdt10_file(w, h, test_support::pdt10_encode(picture));
      const auto bmp = test_support::expected_pdt10_bmp(w, h, picture);
      for (std::size_t i = k; i < pdt_files; i += 10) {
        const std::string base = "cg" + std::to_string(1000 + i);
        test_support::write_file(work / "pdt" / (base + ".pdt"), pdt);
        test_support::write_file(work / "bmp" / (base + ".bmp"), bmp);
        pdt_bytes += pdt.size();
      }
    }
    const double t_cp = test_support::cp_r_seconds(runs, work / "bmp", work / "cp_out");
    const double t_ours = best_of(
        runs, [&] { fresh(work / "pdt_out"); },
        [&] {
          if (qm::convert_pdt10_folder(ui, {.input = work / "pdt", .output = work / "pdt_out"}, "KCGF") != 1)
            std::exit(1);
        });
    char what[160];
    std::snprintf(what, sizeof what, "PDT10 folder: %zu files of %ux%u (%.0f MB PDT10, %.0f MB BMP)", pdt_files, w, h,
                  pdt_bytes / 1e6, pdt_files * (54.0 + 3.0 * w * h) / 1e6);
    report(what, t_cp, "cp -r", t_ours);
    fs::remove_all(work / "pdt");
    fs::remove_all(work / "bmp");
    fs::remove_all(work / "cp_out");
    fs::remove_all(work / "pdt_out");
  }

  // lz_expand against msexpand.
  if (const std::string msexpand = test_support::find_tool("msexpand"); !msexpand.empty()) {
    const auto data = test_support::mixed_bytes(lz_mib << 20, 11);
    test_support::write_file(work / "big.da_", test_support::szdd_compress(data));
    const std::string theirs =
        msexpand + " < " + shell_quoted(work / "big.da_") + " > " + shell_quoted(work / "theirs.dat");
    // msexpand takes minutes for this size: one run of it is enough.
    const double t_ms = best_of(
        1,
        [&] {
          fs::remove(work / "theirs.dat");
          ::sync();
        },
        [&] { run_or_die(theirs); });
    const double t_ours = best_of(
        runs,
        [&] {
          fs::remove(work / "ours.dat");
          ::sync();
        },
        [&] {
          if (qm::lz_expand_file(work / "big.da_", work / "ours.dat") != qm::lz_ok) std::exit(1);
        });
    if (test_support::read_file(work / "ours.dat") != data) {
      std::cerr << "lz_expand: wrong output\n";
      return 1;
    }
    char what[120];
    std::snprintf(what, sizeof what, "lz_expand: %zu MiB (%.1f MB compressed)", lz_mib,
                  fs::file_size(work / "big.da_") / 1e6);
    report(what, t_ms, "msexpand", t_ours);
    fs::remove(work / "big.da_");
    fs::remove(work / "theirs.dat");
    fs::remove(work / "ours.dat");
  } else {
    std::printf("lz_expand: msexpand is not installed (apt-get install mscompress)\n");
  }

  // XChange BBM folder against cp -r.
  {
    fs::create_directories(work / "bbm");
    const std::uint32_t side = static_cast<std::uint32_t>(bbm_mb * 1'000'000 / 3);
    for (std::size_t i = 0; i < bbm_files; ++i) {
      auto bmp = test_support::bmp_member(side, 1, static_cast<std::uint32_t>(i + 1));
      test_support::write_file(work / "bbm" / ("ev" + std::to_string(1000 + i) + ".bbm"),
                               test_support::bbm_from_bmp(std::move(bmp)));
    }
    const double t_cp = test_support::cp_r_seconds(runs, work / "bbm", work / "cp_out");
    const double t_ours = best_of(
        runs, [&] { fresh(work / "bbm_out"); },
        [&] {
          if (!qm::convert_xchange_bbm(ui, {.input = work / "bbm", .output = work / "bbm_out"}, "BBMF")) std::exit(1);
        });
    char what[120];
    std::snprintf(what, sizeof what, "XChange BBM folder: %zu files of %zu MB", bbm_files, bbm_mb);
    report(what, t_cp, "cp -r", t_ours);
  }
  fs::remove_all(work);
  return 0;
}
