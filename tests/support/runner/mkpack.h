// Writes game-data packs for tests: members in, a scrambled pack index and
// its data file out. Hostile indexes are built from raw lines.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct pack_member {
  std::string name;   // CP932 bytes, as the index stores them
  std::string bytes;  // the member's plain bytes
};

// One index entry as text, so that a test can write any digits (or none).
struct pack_index_line {
  std::string name;
  std::string offset;
  std::string size;
};

struct written_pack {
  std::filesystem::path index;
  std::filesystem::path data;
};

// Every byte XOR the runner's pack key.
std::string scramble_pack_bytes(std::string bytes);

// The unscrambled index: header, data file name, "#", the entries joined by
// "#", then trailer as it stands.
std::string pack_index_text(std::string_view data_file_name, const std::vector<pack_index_line>& lines,
                            std::string_view trailer = "");

// The lines of members laid out one after another from offset 0.
std::vector<pack_index_line> pack_lines_for(const std::vector<pack_member>& members);

// Writes folder/index_name (scrambled index) and folder/data_name (the
// members' scrambled bytes in order).
written_pack write_pack(const std::filesystem::path& folder, const std::vector<pack_member>& members,
                        std::string_view index_name = "Lump.cpn", std::string_view data_name = "Lump.dat");

// Writes the members as plain files below base/folder, the form the game
// takes without a pack ("unpack", "unpack2"). Member names are CP932 with "\\"
// or "/" separators; each component becomes its UTF-8 name. Returns the folder.
std::filesystem::path write_unpack_folder(const std::filesystem::path& base, const std::vector<pack_member>& members,
                                          std::string_view folder = "unpack");

}  // namespace test_support
