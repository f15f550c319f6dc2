/*
 * Unpacks archives whose fixed-size index entries give each member a padded name, an offset and a
 * size. Both commands run one shared worker and differ in the layout, which says where the count
 * and the entries lie, and in whether progress lines are printed. The worker has the index read
 * and the names rebuilt first, then copies the members as file ranges and shows the report.
 */
#include "converter/extractors/unison_archives.h"

#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/system_texts.h"

#include <system_error>

namespace qm {

namespace {

int unison_shift(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                 unison_archives_format::unison_shift_layout layout, bool progress) {
  return with_memory_box(ui, {"エラーです", platform::mb_ok}, [&] {
    auto a = open_indexed_archive(ui, input, [&](byte_reader r) { return read_unison_shift_index(r, layout); },
                                  {.missing = box_no_file});
    if (!a) return 0;
    if (progress)
      for (const auto& m : a->members) progress_line(shown_member_name(m.name) + " 検出　　　　　");
    if (progress) progress_line("抽出中…");
    member_output out(output, a->bytes.size());
    copy_named_members(out, input, a->source, a->members, member_copier::file_range);
    if (progress) progress_line("…Done!");
    out.report(ui, caption_plain);
    return 1;
  });
}

}  // namespace

std::string unison_shift_member_name(std::span<const std::uint8_t> field) {
  std::size_t length = 0;
  while (length < field.size() && field[length] != 0) ++length;
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    if (field[i] != ' ') name += static_cast<char>(field[i]);
    // The place is counted with blanks included: "BGM01 WAV" has length 9, so the "." follows
    // index 4 and the blank after it is dropped, giving "BGM01.WAV". Names under five characters
    // get no "."; the test also keeps `length - 5` from wrapping.
    if (length >= 5 && i == length - 5) name += '.';
  }
  return name;
}

std::vector<indexed_member> read_unison_shift_index(byte_reader r, unison_archives_format::unison_shift_layout layout) {
  constexpr std::uint64_t entry = unison_archives_format::entry;
  r.seek(layout.count_at);
  const std::uint64_t count = r.le32();
  require_table(r, layout.entries_at, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  r.seek(layout.entries_at);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    // The 24 name bytes and two 4-byte numbers use up the 32-byte entry, so the next one follows
    // without a seek.
    m.name = unison_shift_member_name(r.bytes(unison_archives_format::name));
    m.start = r.le32();
    m.end = m.start + r.le32();
    members.push_back(std::move(m));
  }
  return members;
}

int extract_unison_shift_bgm_se(platform::ui& ui, const command_args& args) {
  return unison_shift(ui, args.input, args.output, unison_archives_format::unison_shift_bgm_se, true);
}

int extract_unison_shift_voice(platform::ui& ui, const command_args& args) {
  return unison_shift(ui, args.input, args.output, unison_archives_format::unison_shift_voice, false);
}

}  // namespace qm
