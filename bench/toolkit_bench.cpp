// The toolkit's copiers against cp of the same file, and the LZSS decoder
// against memcpy of the same output, all measured in one run with the page
// cache warm. Prints each as a ratio of throughputs (ours / baseline).
#include "converter/toolkit/lzss.h"
#include "converter/toolkit/range_copy.h"
#include "tests/support/converter/lzss_encoder.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

using test_support::best_of;

// Reads the whole file in pieces of 1 MiB and drops the data; the point is to leave the file in
// the page cache.
void read_through(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<char> buf(1 << 20);
  // A short last read fails the stream but still has a count, so the loop goes round once more. A
  // file of 2.5 MiB takes two full reads, one of half a piece, then one that yields 0 and ends it.
  while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = 5;
  const test_support::scratch_folder scratch(fs::temp_directory_path(), "toolkit_bench.");
  const auto& dir = scratch.path();
  const auto input = dir / "input.bin";
  // Widened before the shift, so the size is worked out in 64 bits: 256 gives 268,435,456 bytes.
  const std::uint64_t size = std::uint64_t{megabytes} << 20;
  {
    // A fixed seed gives the same input bytes on every run of the bench.
    std::mt19937 rng(1);
    std::vector<std::uint32_t> block((1 << 20) / 4);
    std::ofstream out(input, std::ios::binary);
    for (std::size_t m = 0; m < megabytes; ++m) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
    }
  }
  // The stream above closed with its block, so the file is complete here. Without this pass the
  // first copier timed could pay for disk reads that the later ones do not.
  read_through(input);
  const auto output = dir / "output.bin";
  auto clear = [&] { fs::remove(output); };
  // Every step ands its result in, so one failure in any turn survives to the end and turns the
  // exit code to 1, after the figures are printed.
  bool ok = true;

  // The time of cp includes starting a shell and a process, which the calls in this process do not
  // pay.
  const std::string cp = "cp '" + input.string() + "' '" + output.string() + "'";
  const double t_cp = best_of(runs, clear, [&] { ok &= std::system(cp.c_str()) == 0; });
  // The end is the offset of the last byte, not the length. As 32 bits it reaches at most
  // 0xFFFFFFFF, which is an input of 4,096 MiB.
  const double t_plain = best_of(runs, clear, [&] {
    ok &= qm::copy_file_range(0, static_cast<std::uint32_t>(size - 1), input, output, qm::mode_create) == 0;
  });
  const double t_xor = best_of(runs, clear, [&] {
    ok &= qm::copy_range_xor_key(0, static_cast<std::uint32_t>(size - 1), input, output, 0x5A, qm::mode_create) == 0;
  });
  const double t_load5 = best_of(runs, clear, [&] {
    ok &= qm::LoadBinary5(0, size - 1, input, output, qm::load_speed_fast, qm::mode_create, nullptr) == 0;
  });
  // Rates use millions of bytes while the argument counts MiB, so 256 MiB is 268.4 MB. Each ratio
  // is cp's time over ours, so above 1 means faster than cp.
  const double mb = static_cast<double>(size) / 1e6;
  std::printf("range copy of %zu MiB (cp %.0f MB/s)\n", megabytes, mb / t_cp);
  std::printf("  copy_file_range     %6.0f MB/s  ratio to cp %.2f\n", mb / t_plain, t_cp / t_plain);
  std::printf("  copy_range_xor_key  %6.0f MB/s  ratio to cp %.2f\n", mb / t_xor, t_cp / t_xor);
  std::printf("  LoadBinary5         %6.0f MB/s  ratio to cp %.2f\n", mb / t_load5, t_cp / t_load5);

  // LZSS: a compressible stream of 32 MiB of output.
  const auto plain = test_support::mixed_bytes(32u << 20, 3);
  const auto stream = test_support::lzss_encode(plain);
  std::vector<std::uint8_t> decoded, copy(plain.size());
  const double t_memcpy = best_of(
      runs, [] {}, [&] { std::memcpy(copy.data(), plain.data(), plain.size()); });
  const double t_lzss = best_of(
      runs, [&] { decoded.clear(); },
      [&] { ok &= qm::decode_lzss(stream, decoded, plain.size(), true) == qm::lzss_ok; });
  // Checks the bytes left by the last decode; the range copies above are judged by their return
  // codes alone.
  ok &= decoded == plain;
  const double out_mb = static_cast<double>(plain.size()) / 1e6;
  std::printf("lzss decode of %.0f MB output from %.0f MB source: %.0f MB/s  ratio to memcpy %.4f\n", out_mb,
              static_cast<double>(stream.size()) / 1e6, out_mb / t_lzss, t_memcpy / t_lzss);

  if (!ok) {
    std::fprintf(stderr, "a copy or decode failed\n");
    return 1;
  }
  return 0;
}
