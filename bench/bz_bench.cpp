// Compress and expand a mixed file through the container, beside the system's
// bzip2 -9 and bzip2 -d on the same file in the same run; prints the ratios.
//   bz_bench [MEGABYTES=200] [FOLDER=$TMPDIR or /tmp] [ROUNDS=1]
#include "compressor/bnd_container.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

double cpu_seconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct timing {
  double wall = 0, cpu = 0;
};

// Wall time, and the processor time of this process and its children: the
// latter holds still when other work shares the machine.
template <class F>
timing measure(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  double c0 = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
  f();
  double c1 = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), c1 - c0};
}

// The best of `rounds` runs of each, taken in turns so that a burst of other
// work on the machine does not fall on one side only.
template <class A, class B>
std::pair<timing, timing> best_of(int rounds, A&& a, B&& b) {
  timing ba{1e300, 1e300}, bb{1e300, 1e300};
  for (int i = 0; i < rounds; ++i) {
    timing ta = measure(a), tb = measure(b);
    ba = {std::min(ba.wall, ta.wall), std::min(ba.cpu, ta.cpu)};
    bb = {std::min(bb.wall, tb.wall), std::min(bb.cpu, tb.cpu)};
  }
  return {ba, bb};
}

void report(const char* what, const char* base_name, const char* our_name, timing base, timing ours) {
  std::printf("%s: %s %.2f s (cpu %.2f s), %s %.2f s (cpu %.2f s); ratio %.3f wall, %.3f cpu\n", what, base_name,
              base.wall, base.cpu, our_name, ours.wall, ours.cpu, ours.wall / base.wall, ours.cpu / base.cpu);
}

int run_shell(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  if (rc != 0) {
    std::cerr << "bz_bench: failed: " << cmd << '\n';
    std::exit(1);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const test_support::scratch_folder scratch(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path(), "bz_bench.");
  const fs::path& dir = scratch.path();
  const fs::path input = dir / "mixed", base_bz = dir / "mixed.bz2", base_out = dir / "mixed.base",
                 ours_bnd = dir / "mixed.bnd", ours_out = dir / "mixed.ours";
  {
    // Built in 8 MiB pieces so the generator's memory stays small.
    std::ofstream out(input, std::ios::binary);
    for (std::size_t done = 0, piece = 8u << 20; done < (mb << 20); done += piece) {
      auto bytes =
          test_support::mixed_bytes(std::min(piece, (mb << 20) - done), static_cast<std::uint32_t>(done >> 20) + 1);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  wardpress::certificate cert{};
  for (std::size_t i = 0; i < cert.size(); ++i) cert[i] = static_cast<std::uint8_t>(i * 37 + 11);

  auto [base_c, ours_c] = best_of(
      rounds, [&] { run_shell("bzip2 -9 -c '" + input.string() + "' > '" + base_bz.string() + "'"); },
      [&] {
        int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        int out = ::open(ours_bnd.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 ||
            wardpress::compress_to_bnd(out, in, cert, input.string()) != wardpress::bnd_status::ok) {
          std::cerr << "bz_bench: compress_to_bnd failed\n";
          std::exit(1);
        }
        ::close(in);
        ::close(out);
      });
  auto [base_d, ours_d] = best_of(
      rounds, [&] { run_shell("bzip2 -d -c '" + base_bz.string() + "' > '" + base_out.string() + "'"); },
      [&] {
        int in = ::open(ours_bnd.c_str(), O_RDONLY | O_CLOEXEC);
        int out = ::open(ours_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::string stored;
        if (in < 0 || out < 0 || wardpress::expand_from_bnd(out, in, cert, stored) != wardpress::bnd_status::ok) {
          std::cerr << "bz_bench: expand_from_bnd failed\n";
          std::exit(1);
        }
        ::close(in);
        ::close(out);
      });
  const bool same = std::system(("cmp -s '" + input.string() + "' '" + ours_out.string() + "'").c_str()) == 0;

  std::printf("input %zu MiB mixed; bzip2 -9 %.0f bytes, container %.0f bytes\n", mb,
              static_cast<double>(fs::file_size(base_bz)), static_cast<double>(fs::file_size(ours_bnd)));
  report("compress", "bzip2 -9", "compress_to_bnd", base_c, ours_c);
  report("expand", "bzip2 -d", "expand_from_bnd", base_d, ours_d);
  std::printf("round trip %s\n", same ? "identical" : "DIFFERS");
  return same ? 0 : 1;
}
