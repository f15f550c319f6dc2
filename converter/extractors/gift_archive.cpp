/*
 * Turns a flat archive index into named byte ranges and hands that reader to the shared extraction
 * routine, which copies each member as a range of the input file.
 */
#include "converter/extractors/gift_archive.h"

#include "converter/extractors/gift_archive_format.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

std::vector<indexed_member> read_gift_index(byte_reader r) {
  constexpr std::uint64_t record = gift_archive_format::record;
  r.seek(gift_archive_format::count_at);
  const std::uint64_t n = r.le32();
  std::vector<indexed_member> members;
  if (n <= 1) return members;  // record 0 is the head itself
  // Checked before reserving or looping, so a damaged count cannot drive either one.
  require_table(r, 0, n, record);
  members.reserve(n - 1);
  // Offsets count from the end of the table: with 3 records the data begin at 192, so offset 16
  // gives start 208. The 64-bit sums cannot wrap.
  const std::uint64_t data = n * record;
  for (std::uint64_t i = 1; i < n; ++i) {
    r.seek(i * record);
    indexed_member m;
    m.name = r.fixed_name(gift_archive_format::name);
    r.seek(i * record + gift_archive_format::offset_at);
    const std::uint64_t offset = r.le32();
    const std::uint64_t size = r.le32();
    m.start = data + offset;
    m.end = m.start + size;
    members.push_back(std::move(m));
  }
  return members;
}

int extract_gift_gamedata(platform::ui& ui, const command_args& args) {
  return extract_indexed_archive(ui, args.input, args.output, read_gift_index, {}, member_copier::file_range);
}

}  // namespace qm
