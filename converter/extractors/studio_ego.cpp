// Studio e･go!'s name-list and "PAK0" archives.
#include "converter/extractors/studio_ego.h"

#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"
#include "platform/text.h"

#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

namespace {

namespace fmt = studio_ego_format;

[[noreturn]] void damage(const std::string& what) { throw format_error(what); }

// Characters up to a NUL; NULs met before the name has `name_min` characters are skipped.
std::string name_to_nul(byte_reader& r) {
  // Returns with the reader just past the ending NUL; read_studio_ego_name_list compares that
  // position with the end of the index.
  std::string name;
  for (;;) {
    const std::uint8_t c = r.u8();
    if (c == 0) {
      if (name.size() < fmt::name_min) continue;
      return name;
    }
    // Tested after the NUL check, so a name of exactly 127 characters can still end; a 128th
    // character is damage.
    if (name.size() == fmt::name_max) damage("名前が " + std::to_string(fmt::name_max) + " バイトを越えています");
    name += static_cast<char>(c);
  }
}

// Characters up to the byte 5..15 that begins the next name, met once the name has
// five characters; that byte is read and left out. NULs are skipped.
std::string name_to_separator(byte_reader& r) {
  // A separator is the only way to return a name, so the last name in the table needs one after it
  // too.
  std::string name;
  for (;;) {
    const std::uint8_t c = r.u8();
    if (c == 0) continue;
    // Before the fifth character a byte in this range is kept as part of the name.
    if (name.size() >= fmt::name_min && c >= fmt::type5_separator_low && c <= fmt::type5_separator_high) return name;
    if (name.size() == fmt::name_max) damage("名前が " + std::to_string(fmt::name_max) + " バイトを越えています");
    name += static_cast<char>(c);
  }
}

// Fills in the offsets and leaves the names empty for the caller. It reads from the current
// position and stops right after the table, where both callers read on.
void read_file_entries(byte_reader& r, std::vector<indexed_member>& members, std::uint64_t count) {
  members.resize(count);
  for (indexed_member& m : members) {
    m.start = r.le32();
    m.end = m.start + r.le32();
    // Offset, size and these 8 bytes make up the 16 of file_entry; another sum would shift every
    // later entry.
    r.skip(8);
  }
}

// Returns 1 once the index has been read, even if single members could not be copied.
int name_list(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
              fmt::name_list_variant variant, const worker_box& missing, const worker_box& no_memory) {
  return with_memory_box(ui, no_memory, [&] {
    const auto a = open_indexed_archive(ui, input, [&](byte_reader r) { return read_studio_ego_name_list(r, variant); },
                                        {.missing = missing, .bad_index = box_file_problem_warning});
    if (!a) return 0;
    member_output out(output, a->bytes.size());
    copy_named_members(out, input, a->source, a->members, member_copier::new_file);
    out.report(ui, caption_plain);
    return 1;
  });
}

constexpr worker_box file_not_found{"File Not Found!", platform::mb_iconwarning, "Error!"};
constexpr worker_box memory_failed{"Memory Failed!", platform::mb_iconwarning, "Error"};

// The "PAK0" workers' common part: the refusal of another format, the index, the copies.
// Returns the paths written, by member; nullopt after the worker's box.
std::optional<std::vector<std::optional<std::filesystem::path>>> pak0(platform::ui& owner,
                                                                      const std::filesystem::path& input,
                                                                      const std::filesystem::path& output,
                                                                      const worker_box& refusal,
                                                                      const index_reader& read) {
  const auto bytes = open_archive_or_box(owner, input, {.missing = box_no_file});
  if (!bytes) return std::nullopt;
  // Checked before the index is read, so that another format gets the caller's refusal box and not
  // the one for a bad index.
  if (!is_studio_ego_pak0(bytes->bytes.bytes())) {
    show_worker_box(owner, refusal);
    return std::nullopt;
  }
  const auto members = read_index_or_box(owner, input, bytes->bytes, read, {.bad_index = box_file_problem_warning});
  if (!members) return std::nullopt;
  member_output out(output, bytes->bytes.size());
  std::vector<std::optional<std::filesystem::path>> written;
  members_ahead ahead(*members, output, bytes->bytes.size(), copy_ahead(bytes->source), common::ahead_threads(4));
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    // The empty slot goes in before any `continue`, which keeps `written` in step with the
    // members: slot 0 is the first member even when it was skipped.
    written.emplace_back();
    auto path = out.path_for(m.name);
    if (!path) continue;
    const std::string shown = shown_member_name(m.name);
    auto range = out.range_for(shown, m.start, m.end);
    if (!range) continue;
    // Made only once the name and the range are both accepted, so a refused member leaves no empty
    // folder behind.
    make_member_folders(*path);
    // copy_member runs only for a member that settle did not deal with.
    if (ahead.settle(i, out, shown, *path) || copy_member(out, shown, input, *path, *range, member_copier::file_range))
      written.back() = path;
  }
  out.report(owner, caption_plain);
  return written;
}

}  // namespace

// ---- Readers ------------------------------------------------------------------------

std::vector<indexed_member> read_studio_ego_name_list(byte_reader r, fmt::name_list_variant variant) {
  // With `early` (head 3, first skip 5) the first offset is read at 8, the size at 12 and the name
  // from 16; with `type2` (4 and 8) they are at 12, 16 and 20.
  r.seek(variant.head);
  std::vector<indexed_member> members;
  std::uint64_t index_end = 0;
  for (;;) {
    r.skip(members.empty() ? variant.first_skip : variant.later_skip);
    indexed_member m;
    m.start = r.le32();
    m.end = m.start + r.le32();
    if (members.empty()) {
      // The index stores no count, so the first member's offset serves as its end. One outside the
      // file could never be reached by the walk.
      index_end = m.start;
      if (index_end > r.size()) damage("最初のファイルの位置がファイルの外です");
    }
    m.name = name_to_nul(r);
    members.push_back(std::move(m));
    // Only an exact hit ends the index. With a first offset of 60, a name whose NUL is byte 59
    // finishes it; an entry running past 60 is damage, and so is a first offset of 0, found after
    // the first name.
    if (r.position() == index_end) return members;
    if (r.position() > index_end) damage("目次が最初のファイルの位置を越えています");
  }
}

bool is_studio_ego_pak0(std::span<const std::uint8_t> archive) {
  // The size is compared first, since std::equal would read past the end of a shorter archive.
  return archive.size() >= fmt::pak0_magic.size() &&
         std::equal(fmt::pak0_magic.begin(), fmt::pak0_magic.end(), archive.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::vector<indexed_member> read_studio_ego_pak0_type5(byte_reader r) {
  if (!is_studio_ego_pak0(r.data())) damage("PAK0 の識別子がありません");
  r.seek(fmt::type5_count_at);
  const std::uint64_t count = r.le32();
  // The count comes from the file and sizes the vector in read_file_entries, so it is checked
  // against the table's room first.
  require_table(r, fmt::type5_entries_at, count, fmt::file_entry);
  std::vector<indexed_member> members;
  r.seek(fmt::type5_entries_at);
  read_file_entries(r, members, count);
  // With 2 entries the table ends at 80: byte 80 is skipped, 81 is the marker, and the names begin
  // at 98 for 'b', 87 for 'v' and 82 for any other value.
  r.skip(1);
  const std::uint8_t marker = r.u8();
  if (marker == fmt::type5_marker_b) r.skip(fmt::type5_extra_b);
  if (marker == fmt::type5_marker_v) r.skip(fmt::type5_extra_v);
  for (indexed_member& m : members) m.name = name_to_separator(r);
  return members;
}

std::vector<indexed_member> read_studio_ego_pak0_type6(byte_reader r) {
  if (!is_studio_ego_pak0(r.data())) damage("PAK0 の識別子がありません");
  r.seek(fmt::type6_folders_at);
  const std::uint64_t folders = r.le32();
  // This leaves the reader at 16, where the folder table begins, so no seek is needed before the
  // loop.
  const std::uint64_t files = r.le32();
  // The last folder entry only closes the range before it. With no entry at all, `folders - 1`
  // would wrap and first.back() would have nothing to return.
  if (folders < 1) damage("フォルダの表がありません");
  require_table(r, fmt::type6_table_at, folders, fmt::type6_folder_entry);
  require_table(r, fmt::type6_table_at + folders * fmt::type6_folder_entry, files, fmt::file_entry);
  std::vector<std::uint64_t> first(folders);
  for (std::uint64_t i = 0; i < folders; ++i) {
    r.skip(4);
    first[i] = r.le32();
    // Rising indexes keep the unsigned subtraction below from wrapping.
    if (i > 0 && first[i] < first[i - 1]) damage("フォルダの表の順序が不正です");
  }
  // This difference is how many times `next` advances below, so the check keeps members[next] in
  // range.
  if (first.back() - first.front() > files) damage("フォルダの表にアーカイブより多くのファイルがあります");
  std::vector<indexed_member> members;
  read_file_entries(r, members, files);
  std::vector<std::string> folder_names(folders - 1);
  for (std::string& n : folder_names) {
    const auto b = r.bytes(r.u8());
    n.assign(b.begin(), b.end());
  }
  // Folders take the first files in order; files no folder covers stay at the top.
  std::size_t next = 0;
  // With first indexes 0, 2, 5 and 6 files, folder 0 takes members 0 and 1, folder 1 takes 2 to 4,
  // and member 5 gets no folder. Only the differences count, as `next` starts at 0 whatever
  // first[0] is.
  for (std::uint64_t i = 0; i + 1 < folders; ++i)
    for (std::uint64_t k = first[i]; k < first[i + 1]; ++k) {
      // An unnamed folder adds no "\", so its files have no leading separator.
      if (!folder_names[i].empty()) members[next].name = folder_names[i] + '\\';
      ++next;
    }
  for (indexed_member& m : members) {
    const auto b = r.bytes(r.u8());
    const std::string stored(b.begin(), b.end());
    // A stored name that names a drive ("C:x") is judged as stored, as every
    // other layout's is, not hidden behind its folder's name.
    if (platform::has_drive_prefix(stored))
      m.name = stored;
    else
      m.name += stored;
  }
  return members;
}

// ---- Workers ------------------------------------------------------------------------

int extract_studio_ego_early(platform::ui& ui, const command_args& args) {
  // `early` and `twinway` hold the same numbers; the two commands differ only in their boxes.
  return name_list(ui, args.input, args.output, fmt::early, box_no_file_warning, {});
}
int extract_studio_ego_twinway(platform::ui& ui, const command_args& args) {
  return name_list(ui, args.input, args.output, fmt::twinway, file_not_found, memory_failed);
}
int extract_studio_ego_type2(platform::ui& ui, const command_args& args) {
  return name_list(ui, args.input, args.output, fmt::type2, file_not_found, memory_failed);
}
int extract_studio_ego_type3(platform::ui& ui, const command_args& args) {
  return name_list(ui, args.input, args.output, fmt::type3, file_not_found, memory_failed);
}

int extract_studio_ego_pak0_type5(platform::ui& owner, const command_args& args) {
  const auto written =
      pak0(owner, args.input, args.output, {"Studio e・go! Type-Ⅴフォーマットではありません", platform::mb_ok},
           read_studio_ego_pak0_type5);
  if (!written) return 0;
  // The first member goes again when its name ends like "…p?" or "…3" (its music,
  // "x.mp3"), but only a file this run wrote.
  if (!written->empty() && written->front()) {
    // Only the last two characters are looked at: "x.mp3" matches, "x.bmp" does not.
    const std::string p = written->front()->string();
    if ((p.size() >= 2 && p[p.size() - 2] == 'p') || (!p.empty() && p.back() == '3')) {
      // A failed removal is not reported, and the result stays 1.
      std::error_code ec;
      platform::remove_output_file(*written->front(), ec);
    }
  }
  return 1;
}

int extract_studio_ego_pak0_type6(platform::ui& owner, const command_args& args) {
  // pak0 returns a list even if no member could be written, so 1 means that the index was read.
  return pak0(owner, args.input, args.output, {"Studio e・go! Type-6フォーマットではありません", platform::mb_ok},
              read_studio_ego_pak0_type6)
             ? 1
             : 0;
}

}  // namespace qm
