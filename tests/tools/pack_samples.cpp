// Writes sample RepiPack, LostPassage and GIFT archives for the program tests,
// with the files their members should become.
//
// usage: pack_samples repipack|lostpassage|gift FOLDER
//   FOLDER/good.dat      every member writable (good.pak for GIFT)
//   FOLDER/hostile.dat   the same members and one named "..\x" (hostile.pak)
//   FOLDER/other.dat     no archive at all
//   FOLDER/expected/     the members as files
// The GIFT sample holds twenty more members beside those of the others, so
// that a failure told for each member would show.
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/converter/plain_archive_writers.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/whole_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct sample {
  std::string name;  // "\" between folders
  std::vector<std::uint8_t> bytes;
  bool lz;
};

std::vector<sample> samples() {
  return {{"readme.txt", test_support::mixed_bytes(3000, 1), false},
          {"bgm\\op.ogg", test_support::pattern_bytes(70001, 2), false},
          {"cg\\ev\\01.bmp", test_support::mixed_bytes(150003, 3), true},
          {"empty.dat", {}, false}};
}

void write_expected(const fs::path& folder, const std::vector<sample>& members) {
  for (const auto& m : members) {
    std::string rel = m.name;
    for (auto& c : rel)
      if (c == '\\') c = '/';
    fs::create_directories((folder / rel).parent_path());
    test_support::write_file(folder / rel, m.bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "repipack" && kind != "lostpassage" && kind != "gift") {
    std::fprintf(stderr, "usage: pack_samples repipack|lostpassage|gift FOLDER\n");
    return 2;
  }
  const bool repipack = kind == "repipack", gift = kind == "gift";
  const fs::path folder = argv[2];
  fs::create_directories(folder);
  std::vector<sample> members = samples();
  if (gift)
    for (int i = 0; i < 20; ++i)
      members.push_back({"se\\" + std::to_string(100 + i) + ".wav", test_support::mixed_bytes(500 + i, 10 + i), false});
  write_expected(folder / "expected", members);

  auto archive = [&](bool hostile) {
    std::vector<sample> all = members;
    if (hostile) all.insert(all.begin() + 1, {"..\\x", test_support::pattern_bytes(10, 9), false});
    if (gift) {
      std::vector<test_support::archive_entry> m;
      for (const auto& s : all) m.push_back({s.name, s.bytes});
      return test_support::gift_pak(m);
    }
    if (repipack) {
      std::vector<test_support::pack_member> m;
      for (const auto& s : all) m.push_back({s.name, s.bytes, s.lz, 1});
      return test_support::repipack_archive(m, {.cipher = 1});
    }
    std::vector<test_support::lostpassage_member> m;
    for (const auto& s : all) m.push_back({s.name, s.bytes, s.lz ? 1u : 0u});
    return test_support::lostpassage_archive(m);
  };
  const std::string ext = gift ? ".pak" : ".dat";
  test_support::write_file(folder / ("good" + ext), archive(false));
  test_support::write_file(folder / ("hostile" + ext), archive(true));
  test_support::write_file(folder / ("other" + ext), test_support::mixed_bytes(5000, 7));
  return 0;
}
