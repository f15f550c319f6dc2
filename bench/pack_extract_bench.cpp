// Extracting RepiPack archives (word cipher 1, data mode 1): one of raw
// members against `cp -r` of the same member files, and one of LZ members
// against `gzip -dc` of the same content, in the same run and from the same
// page cache. Prints the best of three runs of each and the ratios.
//
// usage: pack_extract_bench [folder to work in: a fresh one is made beneath it] [raw MB] [LZ MB]
#include "converter/extractors/repipack_archive.h"
#include "converter/extractors/repipack_archive_format.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/converter/plain_archive_writers.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace pf = qm::repipack_archive_format;
using bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t member_bytes = 200'001;  // odd: the last bytes of each stay as stored

std::string member_name(std::size_t i) {
  static const char* folders[] = {"bgm", "cg\\ev", "cg\\bg", "voice", "se"};
  char name[64];
  std::snprintf(name, sizeof name, "%s\\m%05zu.bin", folders[i % 5], i);
  return name;
}

bytes member(std::size_t i, bool compressible) {
  return compressible ? test_support::mixed_bytes(member_bytes, static_cast<std::uint32_t>(i + 1))
                      : test_support::noise_bytes(member_bytes, static_cast<std::uint32_t>(i + 1));
}

void put(std::ofstream& out, const bytes& b) {
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Streams a cipher-1 archive of `count` members to `archive`, each member also written as
// a plain file under `members` and appended to `plain` when given.
void write_archive(const fs::path& archive, std::size_t count, bool lz, const fs::path& members, std::ofstream* plain) {
  std::vector<bytes> stored(count);
  std::vector<std::uint32_t> sizes(count);
  std::ofstream out(archive, std::ios::binary);
  test_support::byte_writer head;
  bytes key_block = test_support::bytes_of("abcdefghijkl.DAT");
  test_support::encipher_repipack_words(1, pf::cipher_1_probe, key_block);
  head.text(pf::repipack_magic).le32(1).le32(16).bytes(key_block).le32(static_cast<std::uint32_t>(count));
  // First pass: the stored sizes (LZ members have to be coded to know them).
  std::uint64_t at = head.size() + count * pf::repipack_step;
  std::vector<std::uint64_t> offsets(count);
  std::vector<std::uint64_t> stored_sizes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bytes b = member(i, lz);
    stored_sizes[i] = lz ? test_support::pack_lz_encode(b).size() : b.size();
    offsets[i] = at;
    at += stored_sizes[i];
  }
  put(out, head.data());
  for (std::size_t i = 0; i < count; ++i) {
    test_support::byte_writer e;
    e.fixed_name(member_name(i), pf::repipack_name).le32(static_cast<std::uint32_t>(offsets[i]));
    e.le32(member_bytes).le32(static_cast<std::uint32_t>(stored_sizes[i])).le32(pf::mode_words);
    bytes entry = e.take();
    test_support::encipher_repipack_words(1, pf::cipher_1_start, entry);
    put(out, entry);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const bytes b = member(i, lz);
    bytes s = lz ? test_support::pack_lz_encode(b) : b;
    test_support::encipher_repipack_words(1, pf::cipher_1_start, s);
    put(out, s);
    if (plain) put(*plain, b);
    if (!members.empty()) {
      std::string rel = member_name(i);
      for (auto& c : rel)
        if (c == '\\') c = '/';
      fs::create_directories((members / rel).parent_path());
      test_support::write_file(members / rel, b);
    }
  }
}

double extract(const fs::path& archive, const fs::path& out) {
  platform::headless_ui ui;
  int result = 0;
  const double t = test_support::best_of(
      3,
      [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
      },
      [&] { result = qm::extract_repipack_archive(ui, {.input = archive, .output = out.string() + "/"}); });
  if (result != 1 || !ui.boxes.empty()) {
    std::cerr << "extraction failed\n";
    std::exit(1);
  }
  return t;
}

double shell(const std::string& cmd, const fs::path& clean) {
  return test_support::best_of(
      3,
      [&] {
        fs::remove_all(clean);
        ::sync();
      },
      [&] { test_support::run_or_die(cmd); });
}

}  // namespace

int main(int argc, char** argv) {
  // A folder of its own beneath the one named: what is already there is never touched.
  const test_support::scratch_folder scratch(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(),
                                             "qm_pack_bench.");
  const fs::path& work = scratch.path();
  const std::size_t raw_count = (argc > 2 ? std::stoul(argv[2]) : 400) * 1'000'000 / member_bytes;
  const std::size_t lz_count = (argc > 3 ? std::stoul(argv[3]) : 100) * 1'000'000 / member_bytes;
  if (test_support::find_tool("gzip").empty()) {
    std::cerr << "gzip is needed\n";
    return 1;
  }
  const auto q = [](const fs::path& p) { return test_support::shell_quoted(p); };

  write_archive(work / "raw.dat", raw_count, false, work / "members", nullptr);
  {
    std::ofstream plain(work / "lz.plain", std::ios::binary);
    write_archive(work / "lz.dat", lz_count, true, {}, &plain);
  }
  if (std::system(("gzip -6 -c " + q(work / "lz.plain") + " > " + q(work / "lz.gz")).c_str()) != 0) return 1;
  fs::remove(work / "lz.plain");

  const double cp = test_support::cp_r_seconds(3, work / "members", work / "out_cp");
  const double raw = extract(work / "raw.dat", work / "out_raw");
  fs::remove_all(work / "out_raw");
  const double gz = shell("gzip -dc " + q(work / "lz.gz") + " > " + q(work / "out_gz"), work / "out_gz");
  const double lz = extract(work / "lz.dat", work / "out_lz");

  const double raw_mb = static_cast<double>(raw_count * member_bytes) / 1e6;
  const double lz_mb = static_cast<double>(lz_count * member_bytes) / 1e6;
  std::printf("RepiPack, word cipher 1, raw: %zu members, %.0f MB\n", raw_count, raw_mb);
  std::printf("  cp -r      %.3f s\n  ours       %.3f s\n  ratio      %.2f x cp's time\n", cp, raw, raw / cp);
  std::printf("RepiPack, word cipher 1, LZ: %zu members, %.0f MB out\n", lz_count, lz_mb);
  std::printf("  gzip -dc   %.3f s (%.0f MB/s)\n  ours       %.3f s (%.0f MB/s)\n  ratio      %.2f x gzip's rate\n", gz,
              lz_mb / gz, lz, lz_mb / lz, gz / lz);
  return 0;
}
