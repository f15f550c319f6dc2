#include "converter/extractors/xuse_archives.h"

#include "converter/extractors/xuse_archives_format.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "platform/output_root.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

namespace qm {

namespace {

std::string numbered(const std::string& base, std::size_t i, std::string_view ext) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "_%04zu", i);
  return base + digits + std::string(ext);
}

// A member named here (UTF-8, one component) as members_ahead names members: in
// CP932. One that CP932 cannot say as it is stays out of the work (an empty range).
indexed_member planned(const std::string& name, const indexed_member& m) {
  const auto cp932 = platform::utf8_to_cp932(name);
  if (!cp932 || name.find_first_of("\\/") != std::string::npos || platform::cp932_to_utf8(*cp932) != name) return {};
  return {*cp932, m.start, m.end};
}

// The member's name in the output folder: numbered after the archive, or titled.
std::string sound_name(const std::string& base, std::size_t i, bool wave, bool titled) {
  const auto titles = xuse_music_titles();
  const std::string_view ext = wave ? ".wav" : ".ogg";
  return titled && i < titles.size() ? std::string(titles[i]) + std::string(ext) : numbered(base, i, ext);
}

// A file name that nothing in the folder has yet, starting from `name`.
std::filesystem::path unused_name(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  struct stat st {};
  std::filesystem::path p = folder / name;
  // Looked at through the output door, in the folder it is written into.
  for (int n = 1; platform::output_entry_status(p, st, ec); ++n) p = folder / (name + "." + std::to_string(n));
  return p;
}

int extract_sounds(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                   bool offer_titles) {
  const auto archive = open_archive_or_box(ui, input, {});
  if (!archive) return 0;
  const std::string base = input.stem().native();
  const bool wave = ui.message_box("ファイルをwav展開しますか？", caption_plain,
                                   platform::mb_yesno | platform::mb_iconinformation) == platform::id_yes;
  const bool titled =
      offer_titles && ui.message_box("曲名付で抽出しますか？", caption_plain,
                                     platform::mb_yesno | platform::mb_iconinformation) == platform::id_yes;
  const auto index = read_index_or_box(ui, input, archive->bytes, read_xuse_sound_index, {});
  if (!index) return 0;
  const std::vector<indexed_member>& members = *index;

  member_output out(output, archive->bytes.size());
  // Each member passes through one piece file before it is decoded; an existing file
  // of that name is left alone.
  const std::filesystem::path piece =
      wave ? unused_name(output, platform::fitted_file_name(numbered(base, 0, ".tmp"))) : std::filesystem::path();
  // Members kept as stored are copied ahead; decoded ones go through the piece in turn.
  std::vector<indexed_member> plan;
  if (!wave)
    for (std::size_t i = 0; i < members.size(); ++i)
      plan.push_back(planned(sound_name(base, i, wave, titled), members[i]));
  members_ahead ahead(std::move(plan), output, archive->bytes.size(), copy_ahead(archive->source),
                      common::ahead_threads(4));
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string name = sound_name(base, i, wave, titled);
    const std::filesystem::path target = out.file_for(name);
    auto range = out.range_for(name, members[i].start, members[i].end);
    if (!range) continue;
    if (!wave) {
      if (!ahead.settle(i, out, name, target)) copy_member(out, name, input, target, *range, member_copier::file_range);
      continue;
    }
    // The piece is a work file, not a member's output: no member is replaced in it.
    const int status = copy_file_range(range->start, range->end, input, piece, mode_create);
    out.check_copy(name, status);
    if (status != range_copy_ok) continue;
    // A file of this run's own is replaced as one member replaces another.
    if (convert_ogg_to_wav(ui, written_input(piece), target, 2, delete_input::yes,
                           out.wrote_here(target) ? ask_to_replace::no : ask_to_replace::yes)) {
      out.wrote(name, target);
      continue;
    }
    // Keep the member as it was stored rather than lose it.
    const std::filesystem::path kept = with_extension(target, ".ogg");
    std::error_code ec;
    if (move_file(piece, kept)) {
      out.wrote(name, kept);
      out.note(name, "WAVE に変換できなかったため、" + kept.filename().string() + " として残しました");
    } else {
      platform::remove_output_file(piece, ec);
      out.note(name, "WAVE に変換できませんでした");
    }
  }
  out.report(ui, caption_plain);
  return 1;
}

}  // namespace

std::vector<indexed_member> read_xuse_cg_index(byte_reader r) {
  constexpr std::uint64_t entry = xuse_archives_format::cg_entry;
  r.seek(xuse_archives_format::cg_table_size_at);
  const std::uint64_t count = r.le32() / entry;
  require_table(r, 0, count, entry);
  std::vector<indexed_member> members;
  members.reserve(count);
  r.seek(0);
  for (std::uint64_t i = 0; i < count; ++i) {
    r.skip(4);
    indexed_member m;
    m.start = r.le32();
    m.end = m.start + r.le32();
    r.skip(xuse_archives_format::cg_tail);
    members.push_back(m);
  }
  return members;
}

std::vector<indexed_member> read_xuse_sound_index(byte_reader r) {
  constexpr std::uint64_t entry = xuse_archives_format::sound_entry;
  std::vector<indexed_member> members;
  // The table cannot reach into the members it lists: a walk that would is over.
  std::uint64_t first_data = r.size();
  r.seek(0);
  while (r.remaining() >= entry && r.position() + entry <= first_data) {
    r.skip(4);
    const std::uint64_t size = r.le32();
    const std::uint64_t offset = r.le32();
    r.skip(4);
    if (size == 0) break;
    if (offset >= entry) first_data = std::min(first_data, offset);
    indexed_member m;
    m.start = offset;
    m.end = offset + size;
    members.push_back(m);
  }
  // The last entry before the closing one is no member.
  if (!members.empty()) members.pop_back();
  return members;
}

std::span<const std::string_view> xuse_music_titles() {
  static constexpr std::array<std::string_view, 26> titles = {
      "まりっじ",
      "Bright spring",
      "Let's get summer!",
      "コスモスの咲く頃に",
      "Winter Story ～伝わる想い～",
      "Colorful Life",
      "心をよせて・・・",
      "らっぴんぐは～と",
      "In or Out？",
      "Love me？",
      "Capricious Cat",
      "Love acutually",
      "Purefull",
      "夜におぼれて",
      "螺旋",
      "Endress Night",
      "Into the dream",
      "吐息",
      "恋をしようよ～fragrance～",
      "まりっじ～ピアノバージョン～",
      "まりっじ～おちゃめLOVE～",
      "春日和",
      "光の色彩",
      "風にのって……",
      "恋をしようよ",
      "非公開BGM",
  };
  return titles;
}

int extract_xuse_cg_archive(platform::ui& ui, const command_args& args) {
  const auto a = open_indexed_archive(ui, args.input, read_xuse_cg_index, {});
  if (!a) return 0;
  const std::string base = args.input.stem().native();
  member_output out(args.output, a->bytes.size());
  std::vector<indexed_member> plan;
  for (std::size_t i = 0; i < a->members.size(); ++i) plan.push_back(planned(numbered(base, i, ".png"), a->members[i]));
  members_ahead ahead(std::move(plan), args.output, a->bytes.size(), copy_ahead(a->source), common::ahead_threads(4));
  for (std::size_t i = 0; i < a->members.size(); ++i) {
    const std::string name = numbered(base, i, ".png");
    auto range = out.range_for(name, a->members[i].start, a->members[i].end);
    if (!range) continue;
    const std::filesystem::path target = out.file_for(name);
    if (!ahead.settle(i, out, name, target))
      copy_member(out, name, args.input, target, *range, member_copier::file_range);
  }
  out.report(ui, caption_plain);
  return 1;
}

int extract_xuse_voice_se_archive(platform::ui& ui, const command_args& args) {
  return extract_sounds(ui, args.input, args.output, false);
}

int extract_xuse_music_archive(platform::ui& ui, const command_args& args) {
  return extract_sounds(ui, args.input, args.output, true);
}

}  // namespace qm
