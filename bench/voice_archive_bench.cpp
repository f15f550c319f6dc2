// CAPF voices, NekoNeko archives and .nbz voices, each beside a baseline in the
// same run and from the same page cache: command 219's WAVE output against
// `cp -r` of the same WAVE files; 40045 against `cp -r` of the members; 40046
// against one `bzip2 -dk` over the same bzip2 streams. Best of three each.
//
// usage: voice_archive_bench [folder to work in: a fresh one is made beneath it] [scale]   (scale 1: 200 MB, 400 MB,
// 100 MB)
#include "converter/extractors/capf_archive.h"
#include "converter/extractors/nekoneko_archive.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/capf_writers.h"
#include "tests/support/converter/nekoneko_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::run_or_die;
using bytes = std::vector<std::uint8_t>;

namespace {

// Leaves an empty folder whether or not one was there, so every timed turn creates its files anew
// instead of overwriting.
void fresh(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
}

// A voice-like signal: a slow wave with small steps, as deltas mostly fit a nibble or a byte.
std::vector<test_support::wpd_op> voice_ops(std::size_t samples, std::uint32_t seed) {
  std::vector<test_support::wpd_op> ops;
  // The opening op already stands for one sample, which is why the count starts at 1.
  ops.push_back({0, 0});
  // The shifts below would keep a zero state at zero for ever; the added 1 gives seed 0 a state of
  // 1.
  std::uint32_t x = seed * 2654435761u + 1;
  std::size_t written = 1;
  while (written < samples) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const std::uint8_t pick = x % 16;
    if (pick == 0 && samples - written > 8) {
      ops.push_back({7, static_cast<std::int32_t>(1 + x % 8)});
      written += 1 + x % 8;
      continue;
    }
    // Pick is the low four bits, so out of 16 values five lead to codes 1 and 2, seven to codes 3
    // and 4, two to codes 5 and 6, and 15 to code 0. Bit 8 then chooses within the pair.
    const std::uint8_t code = pick < 6    ? 1 + (x >> 8) % 2
                              : pick < 13 ? 3 + (x >> 8) % 2
                              : pick < 15 ? 5 + (x >> 8) % 2
                                          : 0;
    // The operand's range follows the code: 0 to 15, 0 to 255 or 0 to 4095. Code 0 takes a signed
    // value, and the remainder keeps its sign: a top half of 0x8001 is -32767 and gives -4095.
    const std::int32_t operand = code == 0   ? static_cast<std::int16_t>(x >> 16) % 4096
                                 : code <= 2 ? static_cast<std::int32_t>((x >> 12) % 16)
                                 : code <= 4 ? static_cast<std::int32_t>((x >> 12) % 256)
                                             : static_cast<std::int32_t>((x >> 12) % 4096);
    ops.push_back({code, operand});
    ++written;
  }
  return ops;
}

// Builds a complete mono 16-bit WAVE file, a wandering tone with a little noise; the same seed
// gives the same bytes.
bytes wave_like(std::size_t samples, std::uint32_t seed) {
  bytes pcm(samples * 2);
  double phase = seed;
  std::uint32_t x = seed + 1;
  for (std::size_t i = 0; i < samples; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // The noise runs from -32 to 31, so the sum stays near 8,000 at most and fits 16 bits.
    const auto s = static_cast<std::int16_t>(8000 * std::sin(phase) + static_cast<int>(x % 64) - 32);
    // The step swings between 0.02 and 0.04 radians, about 70 to 140 Hz at 22,050 samples a
    // second.
    phase += 0.03 + 0.01 * std::sin(i * 0.0001);
    pcm[2 * i] = static_cast<std::uint8_t>(s);
    pcm[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
  }
  test_support::byte_writer w;
  // The RIFF size leaves out its own first 8 bytes of the 44-byte head: 100,000 samples make
  // 200,000 bytes of data, a field of 200,036 and a file of 200,044.
  w.text("RIFF").le32(static_cast<std::uint32_t>(36 + pcm.size())).text("WAVEfmt ").le32(16).le16(1).le16(1);
  w.le32(22050).le32(44100).le16(2).le16(16).text("data").le32(static_cast<std::uint32_t>(pcm.size())).bytes(pcm);
  return w.take();
}

// The aim is only printed beside the ratio; missing it does not change the exit code.
void print(const char* what, const std::string& size, const char* baseline, double base, double ours, double aim) {
  std::printf("%s: %s\n  %-12s %.3f s\n  ours         %.3f s\n  ratio        %.2f x (aim <= %.2f)\n", what,
              size.c_str(), baseline, base, ours, ours / base, aim);
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path("bench-work");
  // The scratch folder is made beneath this one, so it has to exist first.
  fs::create_directories(base);
  const test_support::scratch_folder scratch(base, "voice.");
  const fs::path& work = scratch.path();
  // Multiplies the number of files in each part, not their size: 0.1 gives 100 voices, 200 members
  // and 50 .nbz files.
  const double scale = argc > 2 ? std::stod(argv[2]) : 1.0;
  platform::headless_ui ui;
  // Progress lines would time the terminal.
  if (int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDERR_FILENO);

  // ---- 219: WAVE output of ~200 MB from 1,000 voices ----
  {
    const std::size_t voices = static_cast<std::size_t>(1000 * scale), samples = 100'000;
    std::vector<test_support::archive_entry> members;
    fs::create_directories(work / "capf_waves");
    for (std::size_t i = 0; i < voices; ++i) {
      // One voice yields both the packed bytes for the archive and the samples for the expected
      // WAVE, so cp copies the same sound that the extractor has to produce.
      const auto v = test_support::wpd_voice(voice_ops(samples, static_cast<std::uint32_t>(i)));
      // Built by appending: "v" + to_string(...) trips a false -Wrestrict in GCC 12.
      std::string stem = "v";
      stem += std::to_string(10000 + i);
      members.push_back({stem + ".wpd", v.bytes});
      test_support::write_file(work / "capf_waves" / (stem + ".wav"), test_support::wpd_expected_wave(v.samples));
    }
    test_support::write_file(work / "v.pac", test_support::capf_archive(members));
    const double base = test_support::cp_r_seconds(3, work / "capf_waves", work / "capf_cp");
    const double ours = test_support::best_of(
        3,
        [&] {
          // Emptying the folder and then syncing writes pending data out before the turn, so
          // earlier writes are not charged to it.
          fresh(work / "capf_out");
          ::sync();
        },
        [&] {
          if (qm::extract_basil_capf_voices(
                  ui, {.input = work / "v.pac", .output = (work / "capf_out").string() + "/"}) != 1)
            std::exit(1);
        });
    print("219 CAPF voices",
          std::to_string(voices) + " WAVE files, " + std::to_string(voices * (samples * 2 + 44) / 1'000'000) + " MB",
          "cp -r", base, ours, 3.0);
    // Each part clears its large files before the next one builds its own, which keeps the disk
    // space needed down.
    fs::remove_all(work / "capf_cp");
    fs::remove_all(work / "capf_out");
    fs::remove_all(work / "capf_waves");
    fs::remove(work / "v.pac");
  }

  // ---- 40045: a 400 MB .sar of 2,000 members ----
  {
    const std::size_t count = static_cast<std::size_t>(2000 * scale), size = 200'000;
    std::vector<test_support::sar_entry> members;
    for (std::size_t i = 0; i < count; ++i) {
      static const char* folders[] = {"cg", "bg\\day", "bg\\night", "se", "script"};
      const std::string folder = folders[i % 5];
      // The archive stores names with backslashes; the copy on disk uses the same name with
      // slashes, so both sides hold the same folder tree.
      std::string rel = folder + "\\m" + std::to_string(10000 + i) + ".bin";
      bytes b(size);
      std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 1;
      // Each byte advances the generator once and keeps its low eight bits; the seed comes from
      // the member's number, so members differ.
      for (auto& c : b) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = static_cast<std::uint8_t>(x);
      std::string native = rel;
      for (char& c : native)
        if (c == '\\') c = '/';
      fs::create_directories((work / "sar_members" / native).parent_path());
      test_support::write_file(work / "sar_members" / native, b);
      // The bytes are moved away here, so the file on disk must be written before this line.
      members.push_back({rel, std::move(b)});
    }
    test_support::write_file(work / "a.sar", test_support::sar_archive(members));
    // Frees the members' buffers, about 400 MB at scale 1, before anything is timed.
    members.clear();
    const double base = test_support::cp_r_seconds(3, work / "sar_members", work / "sar_cp");
    const double ours = test_support::best_of(
        3,
        [&] {
          fresh(work / "sar_out");
          ::sync();
        },
        [&] {
          if (!qm::extract_nekoneko_archive(ui, {.input = work / "a.sar", .output = (work / "sar_out").string() + "/"}))
            std::exit(1);
        });
    print("40045 .sar", std::to_string(count) + " members, " + std::to_string(count * size / 1'000'000) + " MB",
          "cp -r", base, ours, 1.4);
    fs::remove_all(work / "sar_cp");
    fs::remove_all(work / "sar_out");
    fs::remove_all(work / "sar_members");
    fs::remove(work / "a.sar");
  }

  // ---- 40046: 500 .nbz voices, 100 MB of WAVE ----
  {
    const std::size_t count = static_cast<std::size_t>(500 * scale), samples = 100'000;
    std::vector<test_support::sar_entry> members;
    fs::create_directories(work / "bz_streams");
    for (std::size_t i = 0; i < count; ++i) {
      const bytes nbz = test_support::nbz_file(wave_like(samples, static_cast<std::uint32_t>(i)), 9);
      std::string name = "v";
      name += std::to_string(10000 + i);
      // What follows the first 4 bytes of an .nbz is a plain bzip2 stream. The name ends in
      // .wav.bz2 because bzip2 strips the last suffix, leaving the .wav that the cleanup below
      // looks for.
      test_support::write_file(work / "bz_streams" / (name + ".wav.bz2"), bytes(nbz.begin() + 4, nbz.end()));
      members.push_back({(i % 2 ? "voice\\a\\" : "voice\\b\\") + name + ".nbz", nbz});
    }
    test_support::write_file(work / "voice.sar", test_support::sar_archive(members));
    members.clear();
    // The -k keeps the .bz2 files, so the next turn still has its input. One process unpacks them
    // all, so start-up is paid once a turn.
    const std::string bz = "cd " + test_support::shell_quoted(work / "bz_streams") + " && bzip2 -dk *.bz2";
    const double base = test_support::best_of(
        3,
        [&] {
          // Without -f, bzip2 will not overwrite an existing output, so the last turn's WAVE files
          // have to go. The star stays outside the quotes for the shell to expand, and rm -f
          // accepts that the first turn finds none.
          run_or_die("rm -f " + test_support::shell_quoted(work / "bz_streams") + "/*.wav");
          ::sync();
        },
        [&] { run_or_die(bz); });
    const double ours = test_support::best_of(
        3,
        [&] {
          fresh(work / "nbz_out");
          ::sync();
        },
        [&] {
          if (!qm::extract_nekoneko_voice(ui,
                                          {.input = work / "voice.sar", .output = (work / "nbz_out").string() + "/"}))
            std::exit(1);
        });
    // Each voice counts 200,000 bytes of samples and a 44-byte head, so 500 voices come to 100 MB
    // after the division rounds down.
    print("40046 .nbz voices",
          std::to_string(count) + " voices, " + std::to_string(count * (samples * 2 + 44) / 1'000'000) + " MB of WAVE",
          "bzip2 -dk", base, ours, 1.15);
  }
  // A box raised in any of the three parts fails the run here, even when every call reported
  // success.
  if (!ui.boxes.empty()) {
    std::cout << "unexpected box: " << ui.boxes.front().text << '\n';
    return 1;
  }
  return 0;
}
