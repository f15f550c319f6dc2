// Ripping a 74-minute disc (20 tracks, 333,000 sectors) from the fake drive into
// WAVE files, beside `cp` of one file of the same total size. Prints our time
// as a ratio to cp's; the best of a few turns on each side.
#include "converter/media/cd_rip.h"

#include "converter/media/cd_reader.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/cd_fixtures.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main() {
  constexpr int tracks = 20;
  constexpr std::int32_t sectors = 333000 / tracks;
  test_support::scratch_folder tmp;
  test_support::fake_drive_scope fake(test_support::audio_disc(tracks, sectors));

  // The same bytes for cp to copy: every track file's size, written once.
  const std::uint64_t total = std::uint64_t(tracks) * (44 + std::uint64_t(sectors) * 2352);
  {
    std::ofstream f(tmp.path() / "disc.bin", std::ios::binary);
    const auto chunk = test_support::cd_sectors(150, 400);
    for (std::uint64_t left = total; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
  }

  platform::headless_ui ui;
  bool ok = true;
  const auto [ours, cp] = test_support::best_of_turns(
      3,
      [&] {
        fs::remove_all(tmp.path() / "out");
        fs::remove(tmp.path() / "copy.bin");
        // Both sides start with nothing left to write back from the other.
        ::sync();
      },
      [&] { ok = ok && qm::rip_cd_to_wav_files(0, tmp.path() / "out", ui, 1) == 1; },
      [&] {
        const std::string command = "cp " + test_support::shell_quoted(tmp.path() / "disc.bin") + " " +
                                    test_support::shell_quoted(tmp.path() / "copy.bin");
        ok = ok && std::system(command.c_str()) == 0;
      });
  // Where the time goes: the same reads without writing anything.
  std::uint64_t read_bytes = 0;
  const double reads = test_support::best_of(3, [&] {
    read_bytes = 0;
    for (int t = 2; t <= tracks + 1; ++t) {
      qm::cd_rip_state s;
      qm::cd_device_guard closing(s);
      qm::cd_open_device(s, 0);
      qm::cd_load_toc(s);
      qm::cd_start_track(s, t - 1);
      while (s.done == 0) {
        std::size_t n = 0;
        qm::cd_read_chunk(s, n);
        read_bytes += n;
      }
    }
  });
  ok = ok && read_bytes == std::uint64_t(tracks) * sectors * 2352;
  if (!ok) {
    std::fprintf(stderr, "cd_rip_bench: the rip or cp failed\n");
    return 1;
  }
  std::printf("cd rip, 74-minute disc (%d tracks, %.0f MB): %.3f s, cp %.3f s, ratio %.2f (reading alone %.3f s)\n",
              tracks, total / 1e6, ours, cp, ours / cp, reads);
  return 0;
}
