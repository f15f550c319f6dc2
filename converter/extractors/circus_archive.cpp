/*
 * Lists the members of a voice pack and copies them out as stored. The command id picks the width
 * of the name field, the index reader turns each entry into a name and a byte range, and
 * extract_indexed_archive drives both reading and copying. An id without a width is refused before
 * the archive is opened.
 */
#include "converter/extractors/circus_archive.h"

#include "converter/extractors/circus_archive_format.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

std::size_t circus_name_width(int command) {
  switch (command) {
    case 40103:
      return circus_archive_format::narrow_name;
    case 40105:
      return circus_archive_format::wide_name;
    default:
      return 0;
  }
}

std::vector<indexed_member> read_circus_voice_index(byte_reader r, std::size_t name_width) {
  if (name_width == 0) throw format_error("名前の幅が分かりません");
  r.seek(circus_archive_format::count_at);
  const std::uint64_t count = r.le32();
  // Checked before the reserve, so that a damaged count cannot ask for memory the file could never
  // fill.
  require_table(r, circus_archive_format::entries_at, count, name_width + circus_archive_format::offset_field);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.fixed_name(name_width);
    m.start = r.le32();
    members.push_back(std::move(m));
  }
  // Entries store no length, so the ends need a second pass: starts 100 and 250 in a 400-byte file
  // give 100 to 250 and 250 to 400.
  for (std::size_t i = 0; i < members.size(); ++i)
    members[i].end = i + 1 < members.size() ? members[i + 1].start : r.size();
  return members;
}

int extract_circus_voice_pack(platform::ui& owner, const command_args& args) {
  // The grayed titles share this body but their packs have no known name width.
  const std::size_t width = circus_name_width(args.id);
  if (width == 0) {
    owner.message_box("このタイトルの音声パックには対応していません", caption_plain, platform::mb_iconwarning);
    return 0;
  }
  constexpr worker_box out_of_memory{"メモリ確保中にエラーが発生\nメモリの確保に失敗したか、配列の一部が破損しています",
                                     platform::mb_iconwarning};
  return with_memory_box(owner, out_of_memory, [&] {
    return extract_indexed_archive(
        owner, args.input, args.output, [&](byte_reader r) { return read_circus_voice_index(r, width); },
        {{text_invalid_path, platform::mb_iconwarning}, box_file_problem_warning, box_file_problem_warning},
        member_copier::load_binary5);
  });
}

}  // namespace qm
