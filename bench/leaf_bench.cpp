// うたわれるもの's pictures, each against a baseline measured in the same run:
// 1. drawing a tiled image of 20 run-coded 1000 x 1000 tiles, as canvas bytes
//    a second, against memcpy of the same number of bytes;
// 2. extracting a generated char.a whose run-coded members become BMPs
//    (about 300 MB of them by default) against `cp -r` of those BMPs.
// Best of five runs each; the ratios are printed last.
//
// usage: leaf_bench [folder to work in: a fresh one is made beneath it] [char.a members]
#include "converter/extractors/leaf_image.h"
#include "converter/extractors/leaf_package.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/leaf_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint32_t> noise_pixels(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint32_t> v(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& p : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p = x;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_leaf_bench.");
  const fs::path& work = scratch.path();
  const std::size_t members = argc > 2 ? std::stoul(argv[2]) : 330;

  // ---- 1. tiled image ----
  std::vector<test_support::byte_vector> tiles;
  for (std::uint32_t t = 0; t < 20; ++t)
    tiles.push_back(test_support::leaf_runs_picture(1000, 1000, 0, 0, noise_pixels(1000 * 1000, t)));
  const test_support::byte_vector tiled = test_support::leaf_container(0x80, tiles);
  tiles.clear();
  qm::leaf_canvas canvas;
  const double draw = test_support::best_of(5, [&] {
    qm::init_leaf_canvas(canvas, 0, nullptr);
    if (!qm::draw_leaf_image(canvas, tiled)) std::exit(1);
  });
  const std::size_t canvas_bytes = canvas.cells.size() * sizeof(std::uint32_t);
  std::vector<std::uint8_t> from(canvas_bytes, 1), to(canvas_bytes, 0);
  const double copy = test_support::best_of(5, [&] { std::memcpy(to.data(), from.data(), canvas_bytes); });
  const double with_file = test_support::best_of(3, [&] {
    if (!qm::decode_leaf_image(work / "tiled.bmp", tiled, 0, 0, 0)) std::exit(1);
  });
  from = {};
  to = {};

  // ---- 2. char.a ----
  const std::uint32_t w = 640, h = 480;
  std::vector<test_support::archive_entry> entries;
  for (std::size_t i = 0; i < members; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ch%04zu.px", i);
    entries.push_back({name, test_support::leaf_runs_picture(w, h, 0, 0, noise_pixels(std::size_t{w} * h, 7 + i))});
  }
  const fs::path pkg = work / "char.a";
  test_support::write_file(pkg, test_support::leaf_package(entries, 5348));
  entries.clear();
  const fs::path ours_out = work / "out_ours", cp_out = work / "out_cp", bmps = work / "bmps";
  platform::headless_ui ui;
  double ours = test_support::best_of(
      5,
      [&] {
        fs::remove_all(ours_out);
        ::sync();
      },
      [&] {
        if (!qm::extract_leaf_package(ui, {.input = pkg, .output = ours_out}, "uta_ch") || !ui.boxes.empty())
          std::exit(1);
      });
  fs::rename(ours_out, bmps);
  const double cp = test_support::cp_r_seconds(5, bmps, cp_out);
  std::uintmax_t bmp_bytes = 0;
  for (const auto& e : fs::directory_iterator(bmps)) bmp_bytes += e.file_size();

  std::printf("tiled image, 20 run-coded 1000 x 1000 tiles (canvas %u x %u, %.0f MB):\n", canvas.width, canvas.height,
              canvas_bytes / 1e6);
  std::printf("  memcpy     %.4f s  %.0f MB/s\n  ours       %.4f s  %.0f MB/s  (with the BMP file: %.4f s)\n", copy,
              canvas_bytes / 1e6 / copy, draw, canvas_bytes / 1e6 / draw, with_file);
  std::printf("  ratio      %.2f x memcpy's rate\n", copy / draw);
  std::printf("char.a, %zu run-coded %u x %u members (package %.0f MB, BMPs %.0f MB):\n", members, w, h,
              fs::file_size(pkg) / 1e6, bmp_bytes / 1e6);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp's time\n", cp, ours, ours / cp);
  return 0;
}
