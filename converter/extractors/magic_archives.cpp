/*
 * Extracts four kinds of game archive, each known by a magic at its head. A reader turns the index
 * into named byte ranges, throwing when the index does not hold together; a worker opens the
 * archive, calls the reader and writes the members through one member_output, whose report comes
 * last. Plain copies share copy_named, and three of the workers let members_ahead prepare files on
 * other threads, which the loop then settles in index order. A worker's 1 means the list was gone
 * through, not that every member was written.
 */
#include "converter/extractors/magic_archives.h"

#include "converter/toolkit/cp932_names.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/lzss.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/run_files.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/pending_file.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace qm {

using namespace magic_archives_format;

namespace {

constexpr std::string_view caption = caption_plain;
constexpr worker_box file_problem = box_file_problem_warning;

// A file shorter than the magic gives a shorter view, which then compares unequal instead of
// reading past the end. The view points into the file's bytes and lives no longer than they do.
std::string_view head_text(const byte_reader& r, std::size_t n) {
  n = std::min(n, r.size());
  return {reinterpret_cast<const char*>(r.data().data()), n};
}

// The index, or nullopt after logging why and showing the damage box.
template <class Read>
auto read_or_box(platform::ui& ui, const std::filesystem::path& input, const file_bytes& archive, Read read)
    -> std::optional<decltype(read(archive.reader()))> {
  try {
    return read(archive.reader());
  } catch (const format_error& e) {
    log_bad_index(input, e);
    show_worker_box(ui, file_problem);
    return std::nullopt;
  }
}

// Copies a member to the path its name gives, creating its folders.
std::optional<std::filesystem::path> copy_named(member_output& out, const std::filesystem::path& input,
                                                const indexed_member& m, member_copier how, unsigned mode = 0,
                                                append_in_run* appending = nullptr, bool* first = nullptr,
                                                ahead_turn turn = {}) {
  const std::string shown = shown_member_name(m.name);
  auto path = out.path_for(m.name);
  // Name and range are both checked before the folders are made, so a member refused here leaves
  // no empty folder behind.
  if (!path) return std::nullopt;
  auto range = out.range_for(shown, m.start, m.end);
  if (!range) return std::nullopt;
  make_member_folders(*path);
  // A caller that passes `appending` must pass `first` too, since it is written without a test.
  // Only the first write to a path in a run creates the file; later ones use the caller's `mode`.
  if (appending) {
    *first = appending->first_write(*path);
    const int status = copy_file_range(range->start, range->end, input, *path, *first ? mode_create : mode);
    out.check_copy(shown, status);
    if (status != range_copy_ok) return std::nullopt;
    // The later members of the name join its file rather than replace it.
    if (*first) out.wrote(shown, *path);
    return path;
  }
  // When the file made ahead can be taken, the work is done. Otherwise the ordinary copy below
  // does it, so a failure ahead costs time but not the member.
  if (turn.ahead && turn.ahead->settle(turn.index, out, shown, *path)) return path;
  if (!copy_member(out, shown, input, *path, *range, how)) return std::nullopt;
  return path;
}

// The stored bytes of a packed member that unpacking can use: eight literals take nine
// bytes, so no stream needs more than that to make `unpacked` bytes; the rest is never read.
std::size_t morapk_stored_needed(member_range range, std::uint64_t unpacked) {
  // The division leaves out the flag byte of a last group under eight, and the 2 makes up for it.
  // For 20 unpacked bytes the bound is 20 + 2 + 2 = 24, where literals take 20 + 3 = 23. A stored
  // range shorter than the bound is read whole.
  return static_cast<std::size_t>(std::min<std::uint64_t>(range.end - range.start, unpacked + unpacked / 8 + 2));
}

struct ykc_title {
  std::string_view pattern, title;
};
// The patterns include the dot, so "m1.ogg" is not found in "BGM/m10.ogg". The match minds letter
// case.
constexpr std::array<ykc_title, 16> ykc_titles = {{
    {"op.ogg", "恋人大作戦"},
    {"ed.ogg", "AM 1：00"},
    {"m1.ogg", "素晴らしき学園生活"},
    {"m2.ogg", "風にそよぐ"},
    {"m3.ogg", "彩華大祭"},
    {"m4.ogg", "参拝案内"},
    {"m5.ogg", "静かなる場所"},
    {"m6.ogg", "お買い物に行こうッ！"},
    {"m7.ogg", "頬をつたう涙"},
    {"m8.ogg", "対岸じゃない火災"},
    {"m9.ogg", "あなただけを見つめたい"},
    {"m10.ogg", "君しか見えない"},
    {"m11.ogg", "White illusion"},
    {"m12.ogg", "Kitten's play"},
    {"m13.ogg", "In the Moonlight"},
    {"m14.ogg", "一歩、また一歩"},
}};

}  // namespace

// ---- Readers ----

bool has_magic_nocase(byte_reader r, std::string_view magic) {
  return r.size() >= magic.size() && equal_nocase(head_text(r, magic.size()), magic);
}

std::vector<indexed_member> read_ppac_index(byte_reader hed, std::size_t* cut_bytes) {
  if (!has_magic_nocase(hed, ppac_hed_magic)) throw wrong_magic("PPAC-HED の識別子がありません");
  if (hed.size() < ppac_entries_at) throw format_error("ヘッダーが途中で終わっています");
  // The table has no count of its own: it runs to the end of the file. Three and a half entries
  // give a count of 3, with the half reported through `cut_bytes` when the caller asks for it.
  const std::size_t count = (hed.size() - ppac_entries_at) / ppac_entry_size;
  if (cut_bytes) *cut_bytes = (hed.size() - ppac_entries_at) % ppac_entry_size;
  require_capacity(count, ppac_capacity);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = ppac_entries_at + i * ppac_entry_size;
    // Each entry is sought from its own start, so bytes between or after the fields need no
    // reading and cannot shift the next entry.
    hed.seek(at);
    indexed_member m;
    m.name = hed.fixed_name(ppac_name_width);
    hed.seek(at + ppac_offset_at);
    // The position lies in the .pac, not in the file being read here. The offset is widened before
    // the addition, so a large one does not wrap.
    m.start = ppac_data_base + std::uint64_t{hed.le32()};
    m.end = m.start + hed.le32();
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<packed_member> read_morapk_index(byte_reader r) {
  if (head_text(r, morapk_magic.size()) != morapk_magic) throw wrong_magic("morapkDx の識別子がありません");
  // The loop reads on without a seek, so it relies on the reader standing at the first entry after
  // this call.
  const std::uint32_t count =
      read_table_count(r, morapk_count_at, morapk_capacity, morapk_entries_at, morapk_entry_size);
  std::vector<packed_member> members;
  members.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    packed_member p;
    p.stored.name = r.fixed_name(morapk_name_width);
    // On disk the unpacked size stands between the start and the stored size. The three reads must
    // keep this order.
    p.stored.start = r.le32();
    p.unpacked = r.le32();
    p.stored.end = p.stored.start + r.le32();
    members.push_back(std::move(p));
  }
  return members;
}

// For the family "MYK", a head of "MYK00" is ok, while "MYK01", or the letters anywhere but at the
// front, is unsupported. A head without the letters is invalid. A file that ends after "MYK0"
// counts as unsupported.
cherrysoft_magic check_cherrysoft_magic(byte_reader r, std::string_view family) {
  const std::string_view head = head_text(r, cherrysoft_magic_size);
  if (head.find(family) == std::string_view::npos) return cherrysoft_magic::invalid;
  if (head.size() != cherrysoft_magic_size || head.substr(0, family.size()) != family ||
      head.substr(family.size()) != "00")
    return cherrysoft_magic::unsupported;
  return cherrysoft_magic::ok;
}

std::vector<indexed_member> read_cherrysoft_index(byte_reader r) {
  r.seek(cherrysoft_count_at);
  const std::uint32_t count = r.le16();
  const std::uint32_t at = r.le32();
  require_capacity(count, cherrysoft_capacity);
  // The whole table must lie in the file before the reader moves there, as its position and count
  // come from the file itself.
  require_table(r, at, count, cherrysoft_entry_size);
  r.seek(at);
  std::vector<indexed_member> members;
  members.reserve(count);
  // Entries hold sizes but no offsets, so each member starts where the one before it ended. Sizes
  // of 100 and 50 give ranges at 0 to 100 and 100 to 150 past the data start; skipping an entry
  // would move the rest.
  std::uint64_t start = cherrysoft_data_at;
  for (std::uint32_t i = 0; i < count; ++i) {
    indexed_member m;
    m.name = r.fixed_name(cherrysoft_name_width);
    m.start = start;
    m.end = start + r.le32();
    start = m.end;
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<indexed_member> read_ykc_index(byte_reader r, std::size_t* cut_bytes) {
  if (head_text(r, ykc_magic.size()) != ykc_magic) throw wrong_magic("YKC001 の識別子がありません");
  r.seek(ykc_index_at);
  const std::uint32_t at = r.le32();
  // Checked before the subtractions below, which are unsigned and would wrap for a position past
  // the end.
  if (at > r.size()) throw format_error("目次の位置 " + std::to_string(at) + " がファイルの外です");
  const std::size_t count = (r.size() - at) / ykc_entry_size;
  if (cut_bytes) *cut_bytes = (r.size() - at) % ykc_entry_size;
  require_capacity(count, ykc_capacity);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The entries fill the file from `at` to its end, and their names lie elsewhere, given by
    // position and length. The names are taken from the data directly, so the reader moves only
    // over entries.
    r.seek(at + i * ykc_entry_size);
    const std::uint32_t name_at = r.le32();
    const std::uint32_t name_length = r.le32();
    indexed_member m;
    m.start = r.le32();
    m.end = m.start + r.le32();
    // subspan does not check its bounds, so this test has to come first.
    if (!r.holds(name_at, name_length)) throw format_error("項目 " + std::to_string(i) + " の名前がファイルの外です");
    const auto name = r.data().subspan(name_at, name_length);
    // The name stops at the first zero byte, or takes its full length when it has none.
    const auto nul = std::find(name.begin(), name.end(), std::uint8_t{0});
    m.name.assign(name.begin(), nul);
    members.push_back(std::move(m));
  }
  return members;
}

// With `wave`, "BGM/m11.ogg" becomes "BGM/White illusion.wav". An empty result means that no title
// fits, and the worker then leaves the member under its own name.
std::string ykc_titled_name(std::string_view cp932_name, bool wave) {
  for (const auto& t : ykc_titles) {
    if (cp932_name.find(t.pattern) == std::string_view::npos) continue;
    // The name loses as many characters as the pattern has: seven for "m10.ogg".
    return drop_last_chars(cp932_name, t.pattern.size()) + cp932_of(t.title) + (wave ? ".wav" : ".ogg");
  }
  return {};
}

// ---- Cafe LittleWish ----

int extract_cafe_littlewish_pac(platform::ui& ui, const command_args& args) {
  // The input may name either half of the pair: both paths are derived from it, the .pac with the
  // data and the .hed with the index.
  const std::filesystem::path pac_path = find_sibling(args.input, "pac");
  const std::filesystem::path hed_path = find_sibling(args.input, "hed");
  bool decode = false;
  if (hed_path.native().find("voice.hed") != std::string::npos)
    decode = ui.message_box("音声ファイル圧縮解除しますか？\n圧縮解除した場合、最大で3GBの容量を消費します。", caption,
                            platform::mb_yesno) == platform::id_yes;

  const opened_archive pac = open_archive(pac_path);
  const opened_archive hed = open_archive(hed_path);
  if (pac.state == opened_archive::missing || hed.state == opened_archive::missing) {
    show_worker_box(ui, box_no_file);
    return 0;
  }
  if (pac.state != opened_archive::ok || hed.state != opened_archive::ok) return 0;
  // Tested ahead of the index reader, so that a foreign file gets this message and not the damage
  // box.
  if (!has_magic_nocase(pac.bytes->reader(), ppac_pac_magic) ||
      !has_magic_nocase(hed.bytes->reader(), ppac_hed_magic)) {
    ui.message_box("Cafe Little Wishのゲームデータではありません", caption, platform::mb_ok);
    return 0;
  }
  std::size_t cut = 0;
  const auto members = read_or_box(ui, hed_path, *hed.bytes, [&](byte_reader r) { return read_ppac_index(r, &cut); });
  if (!members) return 0;

  // Ranges are held against the .pac, where the data lie, although the index came from the .hed.
  member_output out(args.output, pac.bytes->size());
  // Members of one name join into one file, started afresh by each run.
  append_in_run appending;
  std::vector<std::filesystem::path> written;
  for (const auto& m : *members) {
    bool first = false;
    auto path = copy_named(out, pac_path, m, member_copier::file_range, mode_append, &appending, &first);
    // Only a path's first write is listed, so a file joined from several members is decoded once.
    // Decoding waits until the loop is over, when the last piece has been added.
    if (path && first) written.push_back(*path);
  }
  if (decode) decode_ogg_members(ui, out, written, "", 2);
  if (cut != 0) out.note_table_cut(hed_path.filename().string(), cut, ppac_entry_size);
  out.report(ui, caption);
  return 1;
}

// ---- morapkDx ----

int extract_morapk_pack(platform::ui& owner, const command_args& args) {
  const auto archive = open_archive_or_box(owner, args.input, {box_no_file_warning, box_no_file_warning});
  if (!archive) return 0;
  std::optional<std::vector<packed_member>> members;
  try {
    members = read_morapk_index(archive->bytes.reader());
  } catch (const wrong_magic& e) {
    log_bad_index(args.input, e);
    owner.message_box("ファイルフォーマットが違います", caption, platform::mb_iconwarning);
    return 0;
  } catch (const format_error& e) {
    log_bad_index(args.input, e);
    show_worker_box(owner, file_problem);
    return 0;
  }

  member_output out(args.output, archive->bytes.size());
  // 32 MiB, or 33554432 bytes. Members above it are left to the loop below, which holds one at a
  // time.
  constexpr std::uint64_t largest_unpacked_ahead = std::uint64_t{1} << 25;
  // Stored members are copied ahead and packed ones unpacked there; one that does not
  // unpack whole is unpacked again in its turn, which tells how far it got.
  std::vector<indexed_member> plan;
  // The plan keeps the order of the index, so one number `i` means the same member in the plan, in
  // `members` and in the calls to settle.
  for (const packed_member& p : *members) plan.push_back(p.stored);
  // The function given here refers to `members` and `archive` from other threads. Both are
  // declared earlier, so they outlive `ahead`.
  members_ahead ahead(
      std::move(plan), args.output, archive->bytes.size(),
      [&, copy = copy_ahead(archive->source)](std::size_t i,
                                              const member_ahead& a) -> std::unique_ptr<platform::pending_file> {
        const packed_member& p = (*members)[i];
        // No flag marks a stored member: equal sizes do. The loop below makes the same test, and
        // the two must agree, or a packed member would be copied as it is.
        if (p.unpacked == p.stored.end - p.stored.start) return copy(i, a);
        // Several are in flight at once: a large one is unpacked in its turn, alone.
        if (p.unpacked > largest_unpacked_ahead || p.unpacked > lzss_max_output(a.range.end - a.range.start))
          return nullptr;
        std::vector<std::uint8_t> source(morapk_stored_needed(a.range, p.unpacked));
        // Nothing is noted on this side. Returning no file sends the member to the loop, which
        // tries again and tells the user what went wrong.
        if (!archive->source->read(a.range.start, source)) return nullptr;
        std::vector<std::uint8_t> bytes(p.unpacked, 0);
        if (lzss_decode(lzss_classic, source, bytes).produced < p.unpacked) return nullptr;
        auto file = std::make_unique<platform::pending_file>(a.target, platform::pending_file_options{.unnamed = true});
        if (!file->ok() || !platform::write_all(file->fd(), bytes.data(), bytes.size())) return nullptr;
        return file;
      },
      common::ahead_threads(4));
  std::vector<std::uint8_t> source, unpacked;
  for (std::size_t i = 0; i < members->size(); ++i) {
    const packed_member& p = (*members)[i];
    const indexed_member& m = p.stored;
    if (p.unpacked == m.end - m.start) {
      copy_named(out, args.input, m, member_copier::file_range, 0, nullptr, nullptr, {&ahead, i});
      continue;
    }
    const std::string shown = shown_member_name(m.name);
    auto path = out.path_for(m.name);
    if (!path) continue;
    auto range = out.range_for(shown, m.start, m.end);
    if (!range) continue;
    // A size no stream of these bytes can reach is refused before anything is reserved.
    if (p.unpacked > lzss_max_output(range->end - range->start)) {
      out.note(shown, "展開後の大きさ " + std::to_string(p.unpacked) +
                          " バイトは格納データから作れないため、書き出しませんでした");
      continue;
    }
    make_member_folders(*path);
    // Reached only by packed members that passed the name, range and size checks. If no finished
    // file was made ahead, the member is unpacked here.
    if (ahead.settle(i, out, shown, *path)) continue;
    // Read, not mapped: an archive cut short meanwhile is told, never a fault.
    source.resize(morapk_stored_needed(*range, p.unpacked));
    if (!archive->source->read(range->start, source)) {
      out.note(shown, text_archive_cut);
      continue;
    }
    // The buffers are reused from member to member. assign fills with zeros again, so nothing of
    // the previous member remains in it.
    unpacked.assign(p.unpacked, 0);
    const lzss_result r = lzss_decode(lzss_classic, source, unpacked);
    // A stream that ends early still gives a file with what came out: 600 of 1000 bytes are noted
    // and written as 600, without padding.
    if (r.produced < p.unpacked)
      out.note(shown, "圧縮データが途中で終わっているため、" + std::to_string(p.unpacked) + " バイトのうち " +
                          std::to_string(r.produced) + " バイトだけ書き出しました");
    write_member_bytes(out, shown, *path, {}, std::span(unpacked).first(r.produced));
  }
  out.report(owner, caption);
  return 1;
}

// ---- CherrySoft ----

namespace {

// What sets one CherrySoft worker apart from the other; reading the index and writing the members
// are the same for both.
struct cherrysoft_variant {
  std::string_view family;
  bool progress;
  worker_box missing, unreadable;
};

int extract_cherrysoft(platform::ui& ui, const cherrysoft_variant& v, const std::filesystem::path& input,
                       const std::filesystem::path& output) {
  if (v.progress) progress_line("MemAllocating.................................................. Done!");
  const auto archive = open_archive_or_box(ui, input, {v.missing, v.unreadable});
  if (!archive) return 0;
  switch (check_cherrysoft_magic(archive->bytes.reader(), v.family)) {
    case cherrysoft_magic::invalid:
      ui.message_box("Invalid File Format!", caption, platform::mb_iconwarning);
      return 0;
    case cherrysoft_magic::unsupported:
      ui.message_box("This File Is No Supported!", caption, platform::mb_iconwarning);
      return 0;
    case cherrysoft_magic::ok:
      break;
  }
  const auto members = read_or_box(ui, input, archive->bytes, read_cherrysoft_index);
  // An index without entries ends here with 0, before any output or report is set up.
  if (!members || members->empty()) return 0;
  member_output out(output, archive->bytes.size());
  members_ahead ahead(*members, output, archive->bytes.size(), copy_ahead(archive->source), common::ahead_threads(4));
  for (std::size_t i = 0; i < members->size(); ++i)
    copy_named(out, input, (*members)[i], member_copier::new_file, 0, nullptr, nullptr, {&ahead, i});
  out.report(ui, caption);
  return 1;
}

}  // namespace

int extract_cherrysoft_myk_archive(platform::ui& ui, const command_args& args) {
  return extract_cherrysoft(
      ui, {"MYK", true, {"File Not Found!", platform::mb_iconwarning}, {"File Open Error!", platform::mb_iconwarning}},
      args.input, args.output);
}

int extract_cherrysoft_che_archive(platform::ui& ui, const command_args& args) {
  return extract_cherrysoft(ui, {"CHE", false, {}, box_no_file_warning}, args.input, args.output);
}

// ---- YKC001 ----

int extract_feng_ykc_archive(platform::ui& owner, const command_args& args, int titles, int wave, int) {
  const opened_archive a = open_archive(args.input);
  if (a.state != opened_archive::ok) return 0;
  std::optional<std::vector<indexed_member>> members;
  std::size_t cut = 0;
  try {
    members = read_ykc_index(a.bytes->reader(), &cut);
  } catch (const wrong_magic& e) {
    log_bad_index(args.input, e);
    owner.message_box("White Princessのゲームデータではありません", caption, platform::mb_iconwarning);
    return 0;
  } catch (const format_error& e) {
    log_bad_index(args.input, e);
    show_worker_box(owner, file_problem);
    return 0;
  }

  member_output out(args.output, a.bytes->size());
  // Titled and decoded music goes beside the members: no member is made ahead there.
  std::vector<std::string> others;
  // These conditions mirror those of the writing loop below and have to change together with them.
  // A name missing from `others` would let a member be made ahead at a path that converted music
  // also takes.
  for (const auto& m : *members) {
    if (titles && m.name.find("BGM") != std::string::npos) {
      if (std::string titled = ykc_titled_name(m.name, wave != 0); !titled.empty()) others.push_back(std::move(titled));
    } else if (!titles && wave && ends_with_chars(m.name, ".ogg")) {
      // Dropping three characters keeps the dot: "a.ogg" becomes "a." and then "a.wav".
      others.push_back(drop_last_chars(m.name, 3) + "wav");
    }
  }
  members_ahead ahead(*members, args.output, a.bytes->size(), copy_ahead(a.source), common::ahead_threads(4), others);
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    // Every member is first written under its own name, and the titled or decoded file is made
    // from that copy. With `titles` set, only names containing "BGM" go further; with `wave`
    // alone, each ".ogg" does.
    auto path = copy_named(out, args.input, m, member_copier::file_range, 0, nullptr, nullptr, {&ahead, i});
    if (!path) continue;
    if (titles && m.name.find("BGM") != std::string::npos) {
      // Music without a title stays as it is.
      const std::string titled = ykc_titled_name(m.name, wave != 0);
      if (titled.empty()) continue;
      auto target = out.path_for(titled);
      if (!target) continue;
      make_member_folders(*target);
      if (wave) {
        decode_ogg_member(owner, out, *path, *target, 2);
        continue;
      }
      // The titled file replaces one of this run as a member would; any other stays.
      const auto renamed = out.convert_written(
          *path, *target,
          [&](conversion_input, bool replacing_own) {
            std::error_code ec;
            // An earlier file of this run may be overwritten by the move; in the other case the
            // plain move_file is used.
            return replacing_own ? platform::move_replacing(*path, *target, ec) : move_file(*path, *target);
          },
          true);
      // A failed rename loses nothing: the music stays under its stored name, and the note says
      // so.
      if (renamed == member_output::conversion::failed)
        out.note_changed(shown_member_name(m.name), "曲名の名前に変えられなかったため、元の名前のまま残しました");
    } else if (!titles && wave && ends_with_chars(m.name, ".ogg")) {
      if (auto wav = out.path_for(drop_last_chars(m.name, 3) + "wav")) decode_ogg_member(owner, out, *path, *wav, 2);
    }
  }
  if (cut != 0) out.note_table_cut(args.input.filename().string(), cut, ykc_entry_size);
  out.report(owner, caption);
  return 1;
}

}  // namespace qm
