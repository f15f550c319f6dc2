// The sound header converters against a plain tool run beside them on the
// same files, in the same run and from the same page cache; prints the best of
// a few turns of each and our time as a ratio of the tool's:
//   .px folder (40129, no Ogg Vorbis)   vs  cp -r of the folder
//   .str folder (191, bit-inverted)     vs  cp -r of the folder
//   one .px into Ogg Vorbis (40128)     vs  oggenc -q 5 of the same doubled WAVE
//
// usage: sound_heads_bench [MB per folder] [files per folder] [seconds of music]
#include "converter/extractors/sound_heads.h"

#include "platform/headless_ui.h"
#include "tests/support/converter/sound_head_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::best_of_turns;
using test_support::run_or_die;
using test_support::shell_quoted;

constexpr int turns = 3;

void report(const std::string& what, double base, const char* base_name, double ours) {
  std::printf("%s\n  %-12s %.3f s\n  ours         %.3f s\n  ratio        %.2f x %s\n", what.c_str(), base_name, base,
              ours, ours / base, base_name);
  std::fflush(stdout);
}

// Our folder command against cp -r of its input folder, in turns.
void folder_against_cp(const fs::path& work, const fs::path& input, const std::string& what,
                       const std::function<bool(const fs::path& out)>& ours) {
  const fs::path cp_out = work / "cp_out", our_out = work / "our_out";
  const auto [t_cp, t_ours] = best_of_turns(
      turns,
      [&] {
        fs::remove_all(cp_out);
        fs::remove_all(our_out);
        fs::create_directories(our_out);
        ::sync();
      },
      [&] { test_support::copy_folder(input, cp_out); },
      [&] {
        if (!ours(our_out)) std::exit(1);
      });
  report(what, t_cp, "cp -r", t_ours);
  fs::remove_all(cp_out);
  fs::remove_all(our_out);
}

// Stereo 16-bit music-like samples: two tones and a little noise.
test_support::bytes music(std::size_t frames) {
  test_support::bytes out;
  out.reserve(frames * 4);
  const auto noise = test_support::noise_bytes(frames, 7);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const double t = static_cast<double>(i) / 22050.0;
      const double v = 6000 * std::sin(2 * M_PI * (ch ? 330.0 : 440.0) * t) +
                       3000 * std::sin(2 * M_PI * 110.0 * t * (1 + 0.001 * ch)) + (noise[i] - 128) * 8;
      const auto s = static_cast<std::int16_t>(v);
      out.push_back(static_cast<std::uint8_t>(s));
      out.push_back(static_cast<std::uint8_t>(s >> 8));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t folder_mb = argc > 1 ? std::stoul(argv[1]) : 400;
  const std::size_t files = argc > 2 ? std::stoul(argv[2]) : 40;
  const std::size_t seconds = argc > 3 ? std::stoul(argv[3]) : 180;
  const fs::path work = fs::temp_directory_path() / ("qm_sound_bench." + std::to_string(::getpid()));
  fs::remove_all(work);
  platform::headless_ui ui;
  ui.always = platform::id_no;
  const std::size_t each = folder_mb * 1'000'000 / files;

  {
    for (std::size_t i = 0; i < files; ++i)
      test_support::write_file(work / "px" / ("bgm" + std::to_string(100 + i) + ".px"),
                               test_support::px_file(test_support::noise_bytes(each, static_cast<std::uint32_t>(i))));
    folder_against_cp(
        work, work / "px",
        ".px folder (40129, no Ogg): " + std::to_string(files) + " files, " + std::to_string(folder_mb) + " MB",
        [&](const fs::path& out) {
          return qm::convert_janis_px_sounds(ui, {.input = work / "px", .output = out}, "JMWF", 0);
        });
    fs::remove_all(work / "px");
  }
  {
    for (std::size_t i = 0; i < files; ++i)
      test_support::write_file(work / "str" / ("bgm" + std::to_string(100 + i) + ".str"),
                               test_support::str_file(test_support::noise_bytes(each, static_cast<std::uint32_t>(i))));
    folder_against_cp(work, work / "str",
                      ".str folder (191): " + std::to_string(files) + " files, " + std::to_string(folder_mb) + " MB",
                      [&](const fs::path& out) {
                        return qm::convert_nemureru_mori_str(ui, {.input = work / "str", .output = out}) == 1;
                      });
    fs::remove_all(work / "str");
  }
  if (const std::string oggenc = test_support::find_tool("oggenc"); !oggenc.empty()) {
    const auto px = test_support::px_file(music(seconds * 22050));
    test_support::write_file(work / "music.px", px);
    // The same doubled WAVE our path encodes, made once for oggenc.
    const qm::sound_plan plan = qm::plan_px_sound(px.size(), true);
    if (qm::copy_range_after_head(plan.header, plan.data_start, plan.data_end, work / "music.px", work / "doubled.wav",
                                  plan.transform) != qm::range_copy_ok)
      return 1;
    const std::string theirs =
        oggenc + " -Q -q 5 -o " + shell_quoted(work / "theirs.ogg") + " " + shell_quoted(work / "doubled.wav");
    ui.always = platform::id_yes;
    const auto [t_enc, t_ours] = best_of_turns(
        turns,
        [&] {
          fs::remove(work / "theirs.ogg");
          fs::remove(work / "ours" / "music.ogg");
          fs::create_directories(work / "ours");
        },
        [&] { run_or_die(theirs); },
        [&] {
          if (qm::convert_janis_px_sounds(ui, {.input = work / "music.px", .output = work / "ours"}, "JMW", 0) != 1)
            std::exit(1);
        });
    report(".px into Ogg Vorbis (40128): " + std::to_string(seconds) + " s of 22,050 Hz stereo (" +
               std::to_string(px.size() / 1'000'000) + " MB)",
           t_enc, "oggenc -q 5", t_ours);
  } else {
    std::printf(".px into Ogg Vorbis: oggenc is not installed (apt-get install vorbis-tools)\n");
  }
  fs::remove_all(work);
  return 0;
}
