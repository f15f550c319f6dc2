// The media converters against the Debian tools doing the same job, in one run:
// decoding a 3-minute stereo Ogg (oggdec), encoding a 3-minute WAVE (oggenc -q 5)
// and PNG to BMP of a 1920x1080 picture (ImageMagick's convert). Prints each
// time as a ratio to its baseline; the best of a few runs on each side.
#include "converter/media/ogg_vorbis.h"
#include "converter/media/png_to_bmp.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/wave_writer.h"
#include "tests/support/shared/whole_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int runs = 5;

// Returns -1 when the job fails, which no real measurement can give because steady_clock never
// runs backwards.
double time_ms(const std::function<bool()>& job) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!job()) return -1;
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Ours and the baseline take turns, so a busy machine slows both alike; the best of each.
std::pair<double, double> best_pair_ms(const std::function<bool()>& ours, const std::function<bool()>& theirs) {
  // Start values far above any real time, so the first round replaces both.
  double a = 1e300, b = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double x = time_ms(ours), y = time_ms(theirs);
    // One failure ends the comparison. The pair then holds this round's figures, not the best so
    // far: {-1, 812} means ours failed while the baseline took 812 ms, and report looks for that
    // negative value.
    if (x < 0 || y < 0) return {x, y};
    a = std::min(a, x);
    b = std::min(b, y);
  }
  return {a, b};
}

using test_support::find_tool;
std::string quoted(const fs::path& p) { return test_support::shell_quoted(p); }

// The command goes through a shell, so a baseline's time includes starting the shell and the tool,
// while our converters run inside this process.
bool run(const std::string& command) {
  const int st = std::system(command.c_str());
  // std::system gives -1 if no child could be started, and otherwise a wait status that must be
  // unpacked. A tool killed by a signal or ending with a non-zero code counts as failed, as does
  // one the shell can't find.
  return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

using test_support::write_text;

// Three minutes of something like music: a few drifting partials and some noise.
std::vector<std::int16_t> music_like(std::size_t frames) {
  // Samples are interleaved, left then right, so frame i fills out[2i] and out[2i + 1].
  std::vector<std::int16_t> out(frames * 2);
  std::mt19937 rng(12345);
  std::normal_distribution<double> noise(0.0, 600.0);
  const double base[] = {110.0, 220.5, 329.6, 523.3, 784.0, 1244.5};
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    double l = 0, r = 0;
    for (int k = 0; k < 6; ++k) {
      const double f = base[k] * (1.0 + 0.02 * std::sin(0.3 * t + k));
      // The envelope swings between 0 and 1, so six partials of 2200 reach 13200 at most, well
      // inside the 16-bit range before noise is added.
      const double env = 0.5 + 0.5 * std::sin(2.1 * t * (k + 1));
      l += 2200.0 * env * std::sin(2 * M_PI * f * t);
      // The phase shift grows with k, from 0 to 2 radians, so the two channels differ and an
      // encoder can't treat them as one.
      r += 2200.0 * env * std::sin(2 * M_PI * f * t + 0.4 * k);
    }
    // The clamp must come before the cast, since converting a double outside the int16_t range is
    // undefined behaviour.
    out[2 * i] = static_cast<std::int16_t>(std::clamp(l + noise(rng), -32768.0, 32767.0));
    out[2 * i + 1] = static_cast<std::int16_t>(std::clamp(r + noise(rng), -32768.0, 32767.0));
  }
  return out;
}

// A ratio below 1 means ours was faster. A negative time on either side prints a failure line and
// no ratio.
void report(const char* what, double ours, double theirs, const char* baseline) {
  if (ours < 0 || theirs < 0) {
    std::printf("%-26s failed (ours %.1f ms, %s %.1f ms)\n", what, ours, baseline, theirs);
    return;
  }
  std::printf("%-26s ours %8.1f ms   %-10s %8.1f ms   ratio %.2f\n", what, ours, baseline, theirs, ours / theirs);
}

}  // namespace

int main() {
  const test_support::scratch_folder scratch(fs::temp_directory_path(), "media_bench.");
  const fs::path& dir = scratch.path();
  platform::headless_ui ui;

  const std::string oggdec = find_tool("oggdec"), oggenc = find_tool("oggenc");
  const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : find_tool("convert");

  const fs::path wav = dir / "song.wav", ogg = dir / "song.ogg";
  // 180 x 44100 is 7,938,000 frames; at two 16-bit samples each that makes 31,752,000 bytes of
  // sample data.
  write_text(wav, test_support::make_wave(test_support::pcm16_bytes(music_like(180 * 44100))));
  std::printf("3-minute stereo WAVE: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(wav)));

  // Decoding needs the file oggenc writes, so both audio comparisons are skipped if either tool is
  // missing.
  if (oggenc.empty() || oggdec.empty()) {
    std::printf("oggenc/oggdec not installed: audio baselines skipped\n");
  } else {
    const auto [enc_ours, enc_theirs] = best_pair_ms(
        [&] {
          // Each encode starts without an old output file; on the first round there is nothing to
          // remove, which fs::remove accepts.
          fs::remove(dir / "ours.ogg");
          return qm::convert_wav_to_ogg(ui, wav, dir / "ours.ogg") == 1;
        },
        [&] { return run(oggenc + " -Q -q 5 -o " + quoted(dir / "ref.ogg") + " " + quoted(wav)); });
    report("WAVE -> Ogg (3 min)", enc_ours, enc_theirs, "oggenc");

    // Both decoders read oggenc's output, so the decoding comparison doesn't depend on our encoder
    // and has to follow the encoding one.
    fs::copy_file(dir / "ref.ogg", ogg, fs::copy_options::overwrite_existing);
    const auto [dec_ours, dec_theirs] =
        best_pair_ms([&] { return qm::convert_ogg_to_wav_quiet(ogg, dir / "ours.wav", 2) == 1; },
                     [&] { return run(oggdec + " -Q -o " + quoted(dir / "ref.wav") + " " + quoted(ogg)); });
    report("Ogg -> WAVE (3 min)", dec_ours, dec_theirs, "oggdec");
  }

  const fs::path png = dir / "picture.png";
  // In PNG, colour type 2 is RGB and 6 is RGBA, so at depth 8 the pictures hold 3 and 4 bytes a
  // pixel.
  write_text(png, test_support::make_png({.width = 1920, .height = 1080, .colour_type = 2, .depth = 8}));
  const fs::path png_alpha = dir / "picture_rgba.png";
  write_text(png_alpha, test_support::make_png({.width = 1920, .height = 1080, .colour_type = 6, .depth = 8}));
  if (convert.empty()) {
    std::printf("ImageMagick's convert not installed: image baseline skipped\n");
  } else {
    for (const auto& [name, file] : {std::pair<const char*, fs::path>{"PNG -> BMP (1920x1080 RGB)", png},
                                     {"PNG -> BMP (1920x1080 RGBA)", png_alpha}}) {
      // The options make convert drop the alpha channel and write true colour for both pictures.
      const auto [ours, theirs] = best_pair_ms(
          [&] { return qm::convert_png_to_bmp(file, dir / "ours.bmp") == 1; },
          [&] { return run(convert + " " + quoted(file) + " -alpha off -type truecolor " + quoted(dir / "ref.bmp")); });
      report(name, ours, theirs, "convert");
    }
  }

  return 0;
}
