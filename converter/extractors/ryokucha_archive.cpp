/*
 * Turns the index of a ".uni" archive into named byte ranges, copies each range out as a file,
 * then decodes the ".ov" files among those just written, so copying has to come first.
 */
#include "converter/extractors/ryokucha_archive.h"

#include "converter/extractors/ryokucha_archive_format.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

std::vector<indexed_member> read_ryokucha_index(byte_reader r) {
  constexpr std::uint64_t entry = ryokucha_archive_format::entry;
  r.seek(ryokucha_archive_format::count_at);
  const std::uint64_t count = r.le32();
  require_table(r, ryokucha_archive_format::entries_at, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.fixed_name(ryokucha_archive_format::name);
    m.start = r.le32();
    // The index stores a size, not an end: offset 1000 with size 500 gives the range 1000 to 1500.
    m.end = m.start + r.le32();
    // Name 256, offset 4 and size 4 make 264 bytes; these last 4 complete the 268-byte step to the
    // next name.
    r.skip(4);
    members.push_back(std::move(m));
  }
  return members;
}

int extract_ryokucha_uni(platform::ui& owner, const command_args& args) {
  auto a = open_indexed_archive(owner, args.input, read_ryokucha_index,
                                {box_no_file, box_file_problem_warning, box_file_problem_warning});
  if (!a) return 0;
  member_output out(args.output, a->bytes.size());
  const std::vector<std::filesystem::path> written =
      copy_named_members(out, args.input, a->source, a->members, member_copier::new_file);
  // "ov" members are Ogg Vorbis; each becomes a mono WAVE beside it.
  decode_ogg_members(owner, out, written, ".ov", 1);
  out.report(owner, caption_plain);
  // Reached whenever the archive opened, whatever became of single members.
  return 1;
}

}  // namespace qm
