// The binary half of the sample game's generator (scripts/sample-game does
// the texts).
//
// usage: sample_game_writer media DRAWING.txt MEMBERS   draws the pictures and
//                                                       sounds into MEMBERS
//        sample_game_writer pack MEMBERS GAME           packs every file below
//                                                       MEMBERS into GAME/Lump.cpn
#include "platform/text.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/runner/sample_media.h"
#include "tests/support/shared/whole_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write_media(const fs::path& drawing, const fs::path& members) {
  for (const test_support::media_file& f : test_support::make_sample_media(test_support::read_text(drawing)))
    test_support::write_text(members / f.name, f.bytes);
}

// Reads all members into memory and checks them before it touches GAME, so a name that cannot be
// converted or an empty MEMBERS throws with no folder made and no pack begun.
void pack(const fs::path& members, const fs::path& game) {
  std::vector<test_support::pack_member> list;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(members)) {
    if (!e.is_regular_file()) continue;
    // The name in the pack is the path below MEMBERS with "/" between folders: MEMBERS/bg/a.png
    // becomes "bg/a.png".
    const std::string utf8 = e.path().lexically_relative(members).generic_string();
    const std::optional<std::string> name = platform::utf8_to_cp932(utf8);
    if (!name) throw std::runtime_error("no CP932 name for " + utf8);
    list.push_back({*name, test_support::read_text(e.path())});
  }
  if (list.empty()) throw std::runtime_error("nothing to pack in " + members.string());
  // Directory iteration has no specified order; sorting by the CP932 bytes of the names hands
  // write_pack the same list for the same files on every run.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  fs::create_directories(game);
  test_support::write_pack(game, list);
}

}  // namespace

int main(int argc, char** argv) {
  // Any other argument count leaves this empty, which fails the test below, so argv[2] and argv[3]
  // are read only when they exist.
  const std::string what = argc == 4 ? argv[1] : "";
  if (what != "media" && what != "pack") {
    std::fprintf(stderr, "usage: sample_game_writer media DRAWING.txt MEMBERS | pack MEMBERS GAME\n");
    return 2;
  }
  // Failures thrown by either command, filesystem errors included, end as a message and exit
  // status 1; 2 is kept for wrong usage.
  try {
    if (what == "media")
      write_media(argv[2], argv[3]);
    else
      pack(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sample_game_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
