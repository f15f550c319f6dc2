// The runner's game-data and save-document paths, each timed beside a plain
// baseline over the same bytes in the same run:
// - loading a pack index of 100,000 entries vs reading the file and scanning it;
// - reading 10,000 members vs fseek + fread of the same ranges;
// - writing and reading a save document of 10,000 values vs memcpy + scan.
#include "runner/core/file_serializer.h"
#include "runner/core/pack_format.h"
#include "runner/core/xml.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::best_of;

// Builds a scratch pack and a save document, then times each path against a baseline that touches
// the same bytes with plain library calls. One generator seeded with a constant picks both the
// member sizes and the members to read, so each run of the program works on the same data. The
// pack must be written before its index is read back for the baseline, and the document saved once
// before its bytes can serve the scan and the load. Nearly every timed body adds what it read or
// counted to this total, which keeps the compiler from dropping the work.
std::size_t sink = 0;

}  // namespace

int main() {
  const test_support::scratch_folder scratch(fs::temp_directory_path(), "runner_core_bench.");
  const fs::path& dir = scratch.path();

  // 100,000 members of 16 to 271 bytes each.
  std::vector<test_support::pack_member> members;
  members.reserve(100000);
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    char name[64];
    // The byte 0x5C is also the ASCII backslash, so each name holds a byte that path handling
    // could mistake for a separator.
    std::snprintf(name, sizeof name, "Data%02d/\x95\x5C%06d.BMP", i % 37, i);
    members.push_back({name, std::string(16 + rng() % 256, static_cast<char>('a' + i % 26))});
  }
  const auto pack = test_support::write_pack(dir, members);
  const std::string index_bytes = test_support::read_text(pack.index);

  // Baseline: read the index file, unscramble it and find every separator.
  double index_base = best_of(3, [&] {
    std::FILE* f = std::fopen(pack.index.c_str(), "rb");
    std::vector<char> buf(index_bytes.size());
    sink += std::fread(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    for (char& c : buf) c = static_cast<char>(c ^ vespra::pack_key_byte);
    // The length shrinks as p advances; after a match on the last byte it is 0, so memchr gives
    // null and the loop ends.
    for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, '+', buf.data() + buf.size() - p)));
         ++p)
      ++sink;
  });
  double index_ours = best_of(3, [&] {
    // Made anew in each run, so that the index is loaded every time rather than found already
    // registered.
    vespra::file_serializer files;
    files.base_dir = dir;
    if (!files.add_pack_index("Lump.cpn")) std::abort();
    sink += files.source_count();
  });

  // This one outlives the timing: the member reads below measure lookups and reads, not the index
  // load.
  vespra::file_serializer files;
  files.base_dir = dir;
  if (!files.add_pack_index("Lump.cpn")) return 1;
  std::vector<std::size_t> picks(10000);
  // Picks fall in random order and may repeat, so both sides jump about the data file.
  for (auto& p : picks) p = rng() % members.size();
  std::vector<std::pair<long, std::size_t>> ranges(members.size());
  // The size is added before i moves on. Members lie back to back from offset 0: sizes 20 and 50
  // give {0, 20} and {20, 50}, and the next starts at 70.
  for (std::size_t i = 0, off = 0; i < members.size(); off += members[i].bytes.size(), ++i)
    ranges[i] = {static_cast<long>(off), members[i].bytes.size()};

  double read_base = best_of(3, [&] {
    std::FILE* f = std::fopen(pack.data.c_str(), "rb");
    for (std::size_t p : picks) {
      std::vector<std::uint8_t> buf(ranges[p].second);
      std::fseek(f, ranges[p].first, SEEK_SET);
      sink += std::fread(buf.data(), 1, buf.size(), f);
      for (auto& b : buf) b ^= vespra::pack_key_byte;
    }
    std::fclose(f);
  });
  double read_ours = best_of(3, [&] {
    for (std::size_t p : picks) {
      vespra::file_data d;
      if (!files.load_file_data(d, members[p].name, vespra::area_game)) std::abort();
      sink += d.size();
    }
  });

  // A save document of 10,000 values of every kind.
  vespra::xml doc;
  doc.kind = "snapshot";
  doc.info = files.source_info();
  for (int i = 0; i < 10000; ++i) {
    // Names run from @1 to @10000 without repeats, so the document keeps 10,000 separate values,
    // 2,500 of each kind.
    vespra::shared_string name = vespra::format_string("@%d", i + 1);
    switch (i % 4) {
      case 0:
        doc.values[name] = vespra::script_value::from_integer(i * 7919);
        break;
      case 1:
        doc.values[name] = vespra::script_value::from_boolean(i & 2);
        break;
      case 2:
        doc.values[name] = vespra::script_value::from_colour(vespra::packed_colour(i % 512, -3, 200));
        break;
      default:
        // Quotes, angle brackets and an ampersand make the strings exercise XML escaping.
        doc.values[name] =
            vespra::script_value::from_string(vespra::format_string("l(\"./bg/\x95\x5C%d.bmp\") <&> %d", i, i));
    }
  }
  vespra::file_data written;
  doc.sav(written);
  const std::string doc_bytes(written.view());

  // Serves as the baseline for both the write and the read below.
  double doc_base = best_of(3, [&] {
    std::vector<char> copy(doc_bytes.size());
    std::memcpy(copy.data(), doc_bytes.data(), copy.size());
    for (const char* p = copy.data();
         (p = static_cast<const char*>(std::memchr(p, '<', copy.data() + copy.size() - p))); ++p)
      ++sink;
  });
  double write_ours = best_of(3, [&] {
    vespra::file_data f;
    if (!doc.sav(f)) std::abort();
    sink += f.size();
  });
  double read_doc_ours = best_of(3, [&] {
    vespra::file_data f;
    f.assign_text(doc_bytes);
    vespra::xml back;
    // Comparing the counts catches lost values, not altered ones.
    if (!back.load(f) || back.values.size() != doc.values.size()) std::abort();
  });

  // Times are in seconds, hence the 1e3; 0.030 s against 0.010 s prints as 30.0 ms and 3.0x, so
  // above 1 means slower than the baseline.
  std::printf("pack index load, 100000 entries (%zu bytes): %.1f ms, %.1fx read+scan baseline (%.2f ms)\n",
              index_bytes.size(), index_ours * 1e3, index_ours / index_base, index_base * 1e3);
  std::printf("pack member reads, 10000 members: %.1f ms, %.1fx fseek+fread baseline (%.2f ms)\n", read_ours * 1e3,
              read_ours / read_base, read_base * 1e3);
  std::printf("save document write, 10000 values (%zu bytes): %.2f ms, %.1fx memcpy+scan baseline (%.3f ms)\n",
              doc_bytes.size(), write_ours * 1e3, write_ours / doc_base, doc_base * 1e3);
  std::printf("save document read, 10000 values: %.2f ms, %.1fx memcpy+scan baseline\n", read_doc_ours * 1e3,
              read_doc_ours / doc_base);
  // Using the total here makes it observable; any nonzero total gives exit status 0.
  return sink == 0;
}
