/*
 * Cuts a ".bin" archive into ".ogg" files named by the ".lst" text beside it. The names are read
 * first, because their number bounds the walk over the records, and the two lists are then paired
 * by position alone. Records that share a name are joined in one file within a run, so the
 * optional decoding waits until the copying is over.
 */
#include "converter/extractors/patisserie_lst_archive.h"

#include "converter/extractors/patisserie_lst_archive_format.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/run_files.h"

namespace qm {

std::vector<std::string> read_patisserie_names(std::span<const std::uint8_t> lst) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin < lst.size()) {
    std::size_t end = begin;
    while (end < lst.size() && lst[end] != '\n') ++end;
    // `cut` drops the CR from the name while `end` still marks the LF: "a\r\n\r\nb" gives "a" and
    // "b". The blank line adds no name, so it uses up no record.
    std::size_t cut = end;
    if (cut > begin && lst[cut - 1] == '\r') --cut;
    if (cut > begin) names.emplace_back(reinterpret_cast<const char*>(lst.data()) + begin, cut - begin);
    begin = end + 1;
  }
  return names;
}

std::vector<indexed_member> read_patisserie_records(byte_reader bin, std::size_t names) {
  constexpr std::uint64_t head = patisserie_lst_archive_format::record_head;
  bin.seek(patisserie_lst_archive_format::first_record_at);
  std::uint64_t pos = bin.le32();
  std::vector<indexed_member> members;
  for (std::size_t i = 0; i < names; ++i) {
    if (!bin.holds(pos, head)) break;  // no record left
    bin.seek(pos + patisserie_lst_archive_format::size_in_head);
    indexed_member m;
    m.start = pos + head;
    // The size counts the data without the 11-byte head: a record at 100 with size 50 has its data
    // from 111 up to 161, where the next head starts.
    m.end = m.start + bin.le32();
    // Added before the bounds test, so a record running past the file is still listed with its
    // stated end, which the extraction hands to range_for.
    members.push_back(m);
    if (m.end > bin.size()) break;  // this record runs past the file: nothing follows it
    pos = m.end;
  }
  return members;
}

int extract_patisserie_lst_archive(platform::ui& ui, const command_args& args) {
  return with_memory_box(ui, {text_unknown_error, platform::mb_ok}, [&] {
    const std::filesystem::path lst_path = find_sibling(args.input, "lst");
    const std::filesystem::path bin_path = find_sibling(args.input, "bin");
    bool decode = false;
    if (contains_nocase(bin_path.filename().native(), "bgm.bin"))
      decode = ui.message_box("BGMファイル圧縮解除しますか？\n圧縮解除した場合、最大で10倍の容量を消費します。",
                              caption_plain, platform::mb_yesno) == platform::id_yes;

    opened_archive lst = open_archive(lst_path);
    opened_archive bin = open_archive(bin_path);
    if (lst.state == opened_archive::missing || bin.state == opened_archive::missing) {
      show_worker_box(ui, box_no_file);
      return 0;
    }
    if (lst.state != opened_archive::ok || bin.state != opened_archive::ok) return 0;

    const std::vector<std::string> names = read_patisserie_names(lst.bytes->bytes());
    const auto index = read_index_or_box(ui, bin_path, *bin.bytes,
                                         [&](byte_reader r) { return read_patisserie_records(r, names.size()); }, {});
    if (!index) return 0;
    const std::vector<indexed_member>& records = *index;

    member_output out(args.output, bin.bytes->size());
    // Append within the run, but never onto what an earlier run left.
    append_in_run started;
    std::vector<std::filesystem::path> written;
    for (std::size_t i = 0; i < records.size(); ++i) {
      // The walk stops at names.size() records, so names[i] exists for each record.
      const std::string name = names[i] + ".ogg";
      auto path = out.path_for(name);
      if (!path) continue;
      const std::string shown = shown_member_name(name);
      auto range = out.range_for(shown, records[i].start, records[i].end);
      if (!range) continue;
      make_member_folders(*path);
      // With the names a, b, a, record 0 creates a.ogg and record 2 is appended to it.
      const bool first = started.first_write(*path);
      const int status = copy_file_range(range->start, range->end, bin_path, *path, first ? mode_create : mode_append);
      out.check_copy(shown, status);
      // The later records of the name join its file rather than replace it.
      if (status == range_copy_ok && first) {
        out.wrote(shown, *path);
        written.push_back(*path);
      }
    }
    // With 5 names and 3 records the note goes to names[3], the first without a record, and counts
    // 2.
    if (records.size() < names.size())
      out.note(shown_member_name(names[records.size()]),
               "ここから " + std::to_string(names.size() - records.size()) + " 件は、データファイルに記録がありません");

    if (decode) decode_ogg_members(ui, out, written, "", 2);
    out.report(ui, caption_plain);
    return 1;
  });
}

}  // namespace qm
