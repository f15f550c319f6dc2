/*
 * Turns a pack's leading index into named byte ranges and copies each range to a file of its own.
 * The worker hands the reader to open_indexed_archive and gets its members back with the opened
 * source.
 */
#include "converter/extractors/libido_archive.h"

#include "converter/extractors/libido_archive_format.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

std::vector<indexed_member> read_libido_index(byte_reader r) {
  constexpr std::uint64_t entry = libido_archive_format::entry;
  r.seek(libido_archive_format::base_at);
  const std::uint64_t base = r.le32();
  r.seek(libido_archive_format::entries_at);
  if (base > r.size()) throw format_error("データの始まりがファイルの外です");
  std::vector<indexed_member> members;
  // The walk ends once it reaches the data base, at the latest at the end of the data.
  do {
    // Fewer than 24 bytes cannot hold an entry, so a cut index yields the members read so far.
    if (r.remaining() < entry) break;
    indexed_member m;
    m.name = r.fixed_name(libido_archive_format::name);
    const std::uint64_t offset = r.le32();
    const std::uint64_t size = r.le32();
    // With base 56, offset 100 and size 20 give the range 156 to 176.
    m.start = base + offset;
    m.end = m.start + size;
    members.push_back(std::move(m));
  } while (r.position() < base);
  return members;
}

int extract_libido_cg_pack(platform::ui& ui, const command_args& args) {
  auto a = open_indexed_archive(ui, args.input, read_libido_index,
                                {box_no_file_warning, box_no_file_warning, box_file_problem_warning});
  if (!a) return 0;
  ensure_folder(args.output);
  member_output out(args.output, a->bytes.size());
  copy_named_members(out, args.input, a->source, a->members, member_copier::new_file);
  out.report(ui, caption_plain);
  return 1;
}

}  // namespace qm
