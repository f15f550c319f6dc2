// Any bytes as an unscrambled pack index beside a 64-byte data file: the
// reader never reads out of bounds, and every member it accepts lies inside
// the data file.
// Build with clang: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. tests/fuzz/pack_index_fuzz.cpp
// runner/core/*.cpp platform/text.cpp tests/support/runner/mkpack.cpp tests/support/shared/whole_file.cpp
#include "runner/core/file_serializer.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/whole_file.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("pack_index_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    test_support::write_text(d / "d", std::string(64, 'x'));
    return d;
  }();
  std::string plain(reinterpret_cast<const char*>(data), size);
  test_support::write_text(dir / "Lump.cpn", test_support::scramble_pack_bytes(plain));
  vespra::file_serializer files;
  files.base_dir = dir;
  if (!files.add_pack_index("Lump.cpn")) return 0;
  // Every name the index could hold: try a few that the input itself spells.
  for (std::size_t at = 0; at < plain.size(); at = plain.find('#', at) + 1) {
    std::size_t end = plain.find('$', at);
    if (end == std::string::npos) break;
    vespra::file_data member;
    std::string name = plain.substr(at, end - at);
    if (files.exists(name, vespra::area_game) && files.load_file_data(member, name, vespra::area_game) &&
        member.size() > 64)
      std::abort();
    if (plain.find('#', at) == std::string::npos) break;
  }
  return 0;
}
