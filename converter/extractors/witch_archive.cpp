#include "converter/extractors/witch_archive.h"

#include "converter/extractors/witch_archive_format.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

std::vector<indexed_member> read_witch_index(byte_reader r) {
  std::vector<indexed_member> members;
  if (r.size() < witch_archive_format::entries_at) return members;
  r.seek(witch_archive_format::entries_at);
  for (;;) {
    if (r.remaining() < witch_archive_format::fixed_part) break;
    r.skip(witch_archive_format::filler);
    const std::uint64_t size = r.le32();
    const std::uint64_t offset = r.le32();
    indexed_member m;
    m.start = offset;
    m.end = offset + size;
    // NULs before the fifth character are padding; the first one after ends the name.
    bool ended = false;
    while (!r.at_end()) {
      const std::uint8_t c = r.u8();
      if (c == 0) {
        if (m.name.size() < witch_archive_format::shortest_name) continue;
        ended = true;
        break;
      }
      m.name += static_cast<char>(c);
    }
    if (!ended) break;                                           // the data ran out inside the name
    if (r.position() >= witch_archive_format::index_end) break;  // the table's closing entry
    members.push_back(std::move(m));
  }
  return members;
}

int extract_milkyway_witch_archive(platform::ui& owner, const command_args& args) {
  return with_memory_box(owner, box_unknown_error, [&] {
    // The walk ends with the data, so this reader has no malformed case of its own.
    return extract_indexed_archive(owner, args.input, args.output, read_witch_index,
                                   {box_no_file_warning, box_file_problem_warning, box_file_problem_warning},
                                   member_copier::file_range);
  });
}

}  // namespace qm
