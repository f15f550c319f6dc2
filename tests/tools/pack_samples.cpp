// Writes sample RepiPack and LostPassage archives for the program tests, with
// the files their members should become.
//
// usage: pack_samples repipack|lostpassage FOLDER
//   FOLDER/good.dat      every member writable
//   FOLDER/hostile.dat   the same members and one named "..\x"
//   FOLDER/other.dat     no archive at all
//   FOLDER/expected/     the members as files
#include "tests/support/converter/pack_archive_writers.h"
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
  if (argc != 3 || (std::strcmp(argv[1], "repipack") != 0 && std::strcmp(argv[1], "lostpassage") != 0)) {
    std::fprintf(stderr, "usage: pack_samples repipack|lostpassage FOLDER\n");
    return 2;
  }
  const bool repipack = std::strcmp(argv[1], "repipack") == 0;
  const fs::path folder = argv[2];
  fs::create_directories(folder);
  const std::vector<sample> members = samples();
  write_expected(folder / "expected", members);

  auto archive = [&](bool hostile) {
    std::vector<sample> all = members;
    if (hostile) all.insert(all.begin() + 1, {"..\\x", test_support::pattern_bytes(10, 9), false});
    if (repipack) {
      std::vector<test_support::pack_member> m;
      for (const auto& s : all) m.push_back({s.name, s.bytes, s.lz, 1});
      return test_support::repipack_archive(m, {.cipher = 1});
    }
    std::vector<test_support::lostpassage_member> m;
    for (const auto& s : all) m.push_back({s.name, s.bytes, s.lz ? 1u : 0u});
    return test_support::lostpassage_archive(m);
  };
  test_support::write_file(folder / "good.dat", archive(false));
  test_support::write_file(folder / "hostile.dat", archive(true));
  test_support::write_file(folder / "other.dat", test_support::mixed_bytes(5000, 7));
  return 0;
}
