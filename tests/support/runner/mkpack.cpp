/*
 * Writes game data in the two forms tests need: a scrambled index and data file pair, or a plain
 * folder tree. For a pair, the members' bytes are joined in list order, pack_lines_for adds up the
 * matching offsets, and pack_index_text turns them into the index, which is scrambled like the
 * data.
 */
#include "tests/support/runner/mkpack.h"

#include "platform/text.h"
#include "runner/core/pack_format.h"
#include "tests/support/shared/whole_file.h"

namespace test_support {

// XOR with one byte keeps the length and undoes itself when applied twice, so offsets hold for the
// scrambled data too.
std::string scramble_pack_bytes(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ vespra::pack_key_byte);
  return bytes;
}

std::string pack_index_text(std::string_view data_file_name, const std::vector<pack_index_line>& lines,
                            std::string_view trailer) {
  std::string s;
  s.push_back(static_cast<char>(vespra::pack_header[0]));
  s.push_back(static_cast<char>(vespra::pack_header[1]));
  s.append(data_file_name);
  s.push_back('#');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) s.push_back('#');
    // Members of 5 and 3 bytes give "a$0*5+#b$5*3+". The numbers are text and are copied
    // unchecked, so a caller may pass any string.
    s += lines[i].name + "$" + lines[i].offset + "*" + lines[i].size + "+";
  }
  s.append(trailer);
  return s;
}

std::vector<pack_index_line> pack_lines_for(const std::vector<pack_member>& members) {
  std::vector<pack_index_line> lines;
  lines.reserve(members.size());
  std::size_t offset = 0;
  for (const pack_member& m : members) {
    lines.push_back({m.name, std::to_string(offset), std::to_string(m.bytes.size())});
    offset += m.bytes.size();
  }
  return lines;
}

written_pack write_pack(const std::filesystem::path& folder, const std::vector<pack_member>& members,
                        std::string_view index_name, std::string_view data_name) {
  std::string data;
  for (const pack_member& m : members) data += m.bytes;
  written_pack w{folder / index_name, folder / data_name};
  write_text(w.data, scramble_pack_bytes(std::move(data)));
  // The index carries the data file's bare name, without its folder.
  write_text(w.index, scramble_pack_bytes(pack_index_text(data_name, pack_lines_for(members))));
  return w;
}

std::filesystem::path write_unpack_folder(const std::filesystem::path& base, const std::vector<pack_member>& members,
                                          std::string_view folder) {
  std::filesystem::path root = base / std::string(folder);
  std::filesystem::create_directories(root);
  for (const pack_member& m : members) {
    std::filesystem::path p = root;
    // The loop goes one step past the end so that the last part is added too: "bg\a.png" becomes
    // bg, then a.png.
    std::string part;
    // A "\\" that is the trail byte of a double-byte character is no separator.
    for (std::size_t i = 0; i <= m.name.size(); ++i) {
      // A lead byte at the very end has no partner and is taken as an ordinary character.
      if (i < m.name.size() && platform::is_cp932_lead_byte(static_cast<unsigned char>(m.name[i])) &&
          i + 1 < m.name.size()) {
        part += m.name.substr(i, 2);
        ++i;
      } else if (i == m.name.size() || m.name[i] == '\\' || m.name[i] == '/') {
        // Empty parts are skipped, so a leading or doubled separator adds nothing and "/a" stays
        // below root.
        if (!part.empty()) p /= platform::cp932_to_utf8(part);
        part.clear();
      } else {
        part += m.name[i];
      }
    }
    write_text(p, m.bytes);
  }
  return root;
}

}  // namespace test_support
