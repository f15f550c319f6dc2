// Extracting a GIFT archive of 1,000 members of 100 to 300 KB (200 MB) against
// `cp -r` of the same member files, in the same run and from the same page cache. Prints the
// best of five runs of each and our time as a ratio of cp's.
//
// usage: extract_bench [work folder] [members] [mean member bytes]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "converter/extractors/august_nsa_archives.h"
#include "converter/extractors/circus_archive.h"
#include "converter/extractors/gift_archive.h"
#include "converter/extractors/libido_archive.h"
#include "converter/extractors/patisserie_lst_archive.h"
#include "converter/extractors/ryokucha_archive.h"
#include "converter/extractors/unison_archives.h"
#include "converter/extractors/witch_archive.h"
#include "converter/extractors/xuse_archives.h"
#include "platform/headless_ui.h"

namespace fs = std::filesystem;

namespace {

void put_le32(std::vector<char>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<char>(x >> (8 * i));
}

std::string member_name(std::size_t i) {
  // A few folders, as a game's data would have them.
  static const char* folders[] = {"bgm", "cg\\ev", "cg\\bg", "voice", "se"};
  char name[64];
  std::snprintf(name, sizeof name, "%s\\m%05zu.bin", folders[i % 5], i);
  return name;
}

void fill(std::vector<char>& buf, std::uint32_t seed) {
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i + 4 <= buf.size(); i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::copy_n(reinterpret_cast<const char*>(&x), 4, buf.data() + i);
  }
}

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("qm_extract_bench." + std::to_string(::getpid()));
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 1000;
  const std::size_t member_bytes = argc > 3 ? std::stoul(argv[3]) : 200'000;

  fs::remove_all(work);
  fs::create_directories(work / "members");
  std::size_t total = 0;
  const fs::path pak = work / "sample.pak";
  {
    // Sizes spread evenly from half to one and a half times the mean.
    auto size_of = [&](std::size_t i) { return member_bytes / 2 + (i * 7919) % (member_bytes + 1); };
    std::vector<char> index((count + 1) * 64, 0);
    put_le32(index, 56, static_cast<std::uint32_t>(count + 1));
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string n = member_name(i);
      std::copy(n.begin(), n.end(), index.begin() + static_cast<std::ptrdiff_t>((i + 1) * 64));
      put_le32(index, (i + 1) * 64 + 52, static_cast<std::uint32_t>(offset));
      put_le32(index, (i + 1) * 64 + 56, static_cast<std::uint32_t>(size_of(i)));
      offset += size_of(i);
    }
    total = offset;
    std::ofstream out(pak, std::ios::binary);
    out.write(index.data(), static_cast<std::streamsize>(index.size()));
    std::vector<char> body;
    for (std::size_t i = 0; i < count; ++i) {
      body.resize(size_of(i));
      fill(body, static_cast<std::uint32_t>(i));
      out.write(body.data(), static_cast<std::streamsize>(body.size()));
      std::string rel = member_name(i);
      std::replace(rel.begin(), rel.end(), '\\', '/');
      const fs::path p = work / "members" / rel;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
    }
  }

  platform::headless_ui ui;
  double ours = 1e9, cp = 1e9;
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(work / "out_cp");
    fs::remove_all(work / "out_ours");
    fs::create_directories(work / "out_ours");
    // Each side starts with no dirty pages of the other waiting to be written back.
    ::sync();
    const std::string cmd = "cp -r '" + (work / "members").string() + "' '" + (work / "out_cp").string() + "'";
    cp = std::min(cp, seconds_of([&] {
                    if (std::system(cmd.c_str()) != 0) std::exit(1);
                  }));
    ::sync();
    int result = 0;
    ours = std::min(ours, seconds_of([&] { result = qm::extract_gift_gamedata(ui, pak, (work / "out_ours").string() + "/"); }));
    if (result != 1 || !ui.boxes.empty()) {
      std::cerr << "extraction failed\n";
      return 1;
    }
  }
  const double mb = static_cast<double>(total) / 1e6;
  std::printf("GIFT extract: %zu members, %.0f MB\n", count, mb);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp\n", cp, ours, ours / cp);
  fs::remove_all(work);
  return 0;
}
