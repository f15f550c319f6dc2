// minori archives against their baselines, in the same run and from the same
// page cache: 40095 on a bg.pak (676 members, 300 MB by default) against `cp -r`
// of the plain members, and 40119 on a bgm.pak holding three minutes of stereo
// Ogg Vorbis against oggdec of the same Ogg files. Prints the best of a few runs
// of each and our time as a ratio of the baseline's.
//
// usage: minori_bench [folder to work in: a fresh one is made beneath it] [bg.pak megabytes] [Ogg seconds]
#include "converter/extractors/minori.h"

#include "platform/headless_ui.h"
#include "tests/support/converter/minori_writers.h"
#include "tests/support/converter/vorbis_fixture.h"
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
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace fmt = qm::minori_format;

namespace {

void save(const fs::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void fresh(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
}

void ratio_line(const char* what, const char* baseline, double base, double ours) {
  std::printf("%s\n  %-10s %.3f s\n  ours       %.3f s\n  ratio      %.2f x %s\n", what, baseline, base, ours,
              ours / base, baseline);
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_minori_bench.");
  const fs::path& work = scratch.path();
  const std::size_t megabytes = argc > 2 ? std::stoul(argv[2]) : 300;
  const long seconds = argc > 3 ? std::stol(argv[3]) : 180;
  const std::string oggdec = test_support::find_tool("oggdec");
  if (oggdec.empty()) {
    std::cerr << "oggdec is needed (apt-get install vorbis-tools)\n";
    return 1;
  }
  fresh(work / "members");
  platform::headless_ui ui;
  ui.always = platform::id_yes;

  // ---- 40095: bg.pak ------------------------------------------------------------
  {
    const std::size_t per_member = megabytes * 1'000'000 / fmt::wind_bg.entries;
    std::vector<test_support::minori_pak_entry> entries;
    for (std::size_t i = 0; i < fmt::wind_bg.entries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "bg%04zu.png", i);
      entries.push_back({name, test_support::noise_bytes(per_member, static_cast<std::uint32_t>(i + 1))});
      save(work / "members" / name, entries.back().bytes);
    }
    save(work / "bg.pak", test_support::minori_pak(fmt::wind_bg, entries));
    entries.clear();
    const double base = test_support::cp_r_seconds(3, work / "members", work / "out_cp");
    int result = 0;
    const double ours = test_support::best_of(
        3,
        [&] {
          fresh(work / "out_ours");
          ::sync();
        },
        [&] {
          result = qm::extract_minori_pak(ui, work / "bg.pak", (work / "out_ours").string() + "/",
                                          {fmt::wind_bg, qm::minori_after::png_to_bmp}, false);
        });
    if (result != 1 || !ui.boxes.empty()) {
      std::cerr << "40095 failed\n";
      return 1;
    }
    // A fast wrong answer is no answer: a few members must match cp's copies byte for byte.
    for (const char* name : {"bg0000.png", "bg0337.png", "bg0675.png"})
      if (slurp(work / "out_ours" / name) != slurp(work / "out_cp" / name)) {
        std::cerr << "40095: " << name << " differs from the member\n";
        return 1;
      }
    char what[96];
    std::snprintf(what, sizeof what, "40095 bg.pak: %u members, %zu MB", fmt::wind_bg.entries, megabytes);
    ratio_line(what, "cp -r", base, ours);
    fs::remove_all(work / "out_cp");
    fs::remove_all(work / "out_ours");
    fs::remove_all(work / "members");
    fs::remove(work / "bg.pak");
  }

  // ---- 40119: bgm.pak --------------------------------------------------------------
  {
    // Three pieces of a third each, as a game's music would be several tracks.
    fresh(work / "ogg");
    std::vector<test_support::minori_pak_entry> entries;
    for (int t = 0; t < 3; ++t) {
      test_support::vorbis_options o;
      o.serial = t + 1;
      const std::string ogg = test_support::encode_vorbis(
          test_support::test_tone(static_cast<std::size_t>(seconds * 44100 / 3), 2, 44100), o);
      char name[16];
      std::snprintf(name, sizeof name, "b%02d.ogg", t + 1);
      entries.push_back({name, std::vector<std::uint8_t>(ogg.begin(), ogg.end())});
      save(work / "ogg" / name, entries.back().bytes);
    }
    for (std::size_t i = entries.size(); i < fmt::wind_bgm.entries; ++i)
      entries.push_back({"x" + std::to_string(i), {1, 2, 3}});
    save(work / "bgm.pak", test_support::minori_pak(fmt::wind_bgm, entries));
    std::string dec;
    for (int t = 1; t <= 3; ++t) {
      const fs::path in = work / "ogg" / ("b0" + std::to_string(t) + ".ogg");
      dec += (dec.empty() ? "" : " && ") + test_support::shell_quoted(oggdec) + " -Q -o " +
             test_support::shell_quoted(work / "out_dec" / in.filename().replace_extension(".wav")) + " " +
             test_support::shell_quoted(in);
    }
    const double base = test_support::best_of(
        3,
        [&] {
          fresh(work / "out_dec");
          ::sync();
        },
        [&] { test_support::run_or_die(dec); });
    int result = 0;
    const double ours = test_support::best_of(
        3,
        [&] {
          fresh(work / "out_ours");
          ::sync();
        },
        [&] {
          result =
              qm::extract_wind_bgm_pak(ui, {.input = work / "bgm.pak", .output = (work / "out_ours").string() + "/"});
        });
    if (result != 1 || !ui.boxes.empty() || !fs::exists(work / "out_ours" / "b03.wav")) {
      std::cerr << "40119 failed\n";
      return 1;
    }
    char what[96];
    std::snprintf(what, sizeof what, "40119 bgm.pak: %ld s of stereo Ogg in 3 members", seconds);
    ratio_line(what, "oggdec", base, ours);
  }
  return 0;
}
