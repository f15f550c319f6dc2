// minori's byte-negated ".pak" and ".paz" archives.
#include "converter/extractors/minori.h"

#include "converter/media/ogg_vorbis.h"
#include "converter/media/png_to_bmp.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

namespace {

namespace fmt = minori_format;

// Passed to with_memory_box by extract_minori_pak, for memory that runs out before any member is
// written.
constexpr worker_box memory_box{"エラーです", platform::mb_ok};

// Two's complement negation of one byte, which is its own inverse: a stored 0xB1 gives 0x4F ('O').
// 0x00 and 0x80 map to themselves, so a stored NUL still reads as NUL.
constexpr std::uint8_t unnegated(std::uint8_t b) { return static_cast<std::uint8_t>(0u - b); }

// Ends the reading of an index. extract_minori_pak catches it per entry and keeps the entries
// before it, while the paz reader lets it refuse the whole index.
[[noreturn]] void damage(const std::string& what) { throw format_error(what); }

// The four bytes are negated one by one and then joined from the highest down, which differs from
// negating the whole word: stored FF FF 00 00 gives 01 01 00 00, that is 257, not 0xFFFF0001.
std::uint32_t negated_le32(byte_reader& r) {
  const auto b = r.bytes(4);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | unnegated(b[static_cast<std::size_t>(i)]);
  return v;
}

// True when the member's first stored bytes, un-negated, are `magic`. They are read,
// not mapped: an archive cut short since is a member of no kind, never a fault.
bool member_starts_with(const range_source& archive, member_range range, std::string_view magic) {
  // Eight bytes hold the longer of the two magics tested below, the PNG one.
  std::array<std::uint8_t, 8> head{};
  // The length tests come before the read: a member shorter than the magic must not be judged by
  // the bytes of whatever follows it in the archive, and first() must stay inside `head`. The
  // subtraction does not wrap because range_for has refused an end before its start.
  if (range.end - range.start < magic.size() || magic.size() > head.size() ||
      !archive.read(range.start, std::span(head).first(magic.size())))
    return false;
  // Both sides are compared as unsigned bytes, since 0x89 of the PNG magic would be negative where
  // char is signed.
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (unnegated(head[i]) != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

constexpr std::string_view png_magic{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view ogg_magic = "OggS";

// The name with the last three bytes of its own file name (never its folders) replaced
// by `three`; nullopt when the file name is shorter than three bytes.
std::optional<std::string> with_last_three(std::string_view cp932_name, std::string_view three) {
  // `base` ends up just past the last separator. Two-byte characters are stepped over whole
  // because a CP932 trail byte can be 0x5C, the same value as '\\'; testing bytes one at a time
  // would take half of such a character for a folder boundary. A lead byte with nothing behind it
  // counts as a single byte.
  std::size_t base = 0;
  for (std::size_t i = 0; i < cp932_name.size();) {
    const auto b = static_cast<unsigned char>(cp932_name[i]);
    if (platform::is_cp932_lead_byte(b) && i + 1 < cp932_name.size()) {
      i += 2;
      continue;
    }
    ++i;
    if (b == '\\' || b == '/') base = i;
  }
  // `base` never exceeds the size, so the difference cannot wrap; a name ending in a separator has
  // an empty file name and is refused.
  if (cp932_name.size() - base < 3) return std::nullopt;
  // The cut is by bytes and looks for no dot: "bg\\01.png" becomes "bg\\01.bmp", but "face.jpeg"
  // becomes "face.jbmp".
  std::string r(cp932_name.substr(0, cp932_name.size() - 3));
  r += three;
  return r;
}

// Finds `part` anywhere in `text`, folding A to Z alone so that the locale plays no role:
// "MyVoice.PAZ" contains "voice.paz".
bool contains_nocase(std::string_view text, std::string_view part) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// The path of a converted member; nullopt when it is refused or is the member itself.
std::optional<std::filesystem::path> converted_path(const member_output& out, const std::filesystem::path& member,
                                                    const std::optional<std::string>& name) {
  // Nothing is noted here, so a member without a usable second name just stays as extracted. The
  // test for equal paths matters because the source is removed after conversion: PNG data stored
  // as "a.bmp" would otherwise be converted onto itself.
  if (!name) return std::nullopt;
  auto p = platform::member_output_path(out.folder(), *name);
  if (!p || *p == member) return std::nullopt;
  return p;
}

// PNG to BMP; the PNG goes only once its BMP is written.
void png_member_to_bmp(member_output& out, std::string_view shown, const std::filesystem::path& member,
                       std::string_view cp932_name) {
  const auto bmp = converted_path(out, member, with_last_three(cp932_name, "bmp"));
  if (!bmp) return;
  png_to_bmp_failure why{};
  // `why` is filled through the capture while convert_written runs the lambda, so it may be read
  // only afterwards. The final true asks for the PNG to be removed after success.
  const auto converted = out.convert_written(
      member, *bmp, [&](conversion_input png, bool) { return convert_png_to_bmp(std::move(png), *bmp, &why) == 1; },
      true);
  // The other unsuccessful outcomes, unread and replaced, are already noted by member_output;
  // noting them here would report the member twice.
  if (converted == member_output::conversion::failed)
    out.note(shown, text_with_reason("BMP に変換できなかったため、そのまま残しました", png_to_bmp_failure_text(why)));
}

// Ogg Vorbis to WAVE; the Ogg file goes once the WAVE file is complete.
void ogg_member_to_wav(platform::ui& ui, member_output& out, std::string_view shown,
                       const std::filesystem::path& member, const std::optional<std::string>& wav_name, int channels) {
  const auto wav = converted_path(out, member, wav_name);
  if (!wav) return;
  // decode_written_ogg leaves a plain failure unnoted, so it is told here; unread and replaced
  // have had their note.
  if (decode_written_ogg(ui, out, member, *wav, channels) == member_output::conversion::failed)
    out.note(shown, text_kept_unconverted);
}

// Copies one member un-negated; the path written, or nullopt after noting why not.
std::optional<std::filesystem::path> copy_negated_member(member_output& out, const std::filesystem::path& input,
                                                         const indexed_member& m, std::string_view name,
                                                         member_range& range, ahead_turn turn) {
  // The name is settled before the range, and both before anything touches the disk, so a refused
  // member leaves no folder behind. `range` is set for the caller once both have passed, and is
  // meaningful when a path is returned.
  auto path = out.path_for(name);
  if (!path) return std::nullopt;
  const std::string shown = shown_member_name(name);
  auto r = out.range_for(shown, m.start, m.end);
  if (!r) return std::nullopt;
  range = *r;
  make_member_folders(*path);
  // A settled member already stands at its path and has been told to `out`, so wrote() must not be
  // called again. Otherwise the member is copied here in its turn.
  if (turn.ahead && turn.ahead->settle(turn.index, out, shown, *path)) return path;
  const int status = copy_range_negated(range.start, range.end, input, *path, mode_create);
  out.check_copy(shown, status);
  if (status != range_copy_ok) return std::nullopt;
  // Told only after a full copy: convert_written accepts as a source just the files recorded this
  // way, so without this call the later conversion would fail.
  out.wrote(shown, *path);
  return path;
}

// Members are un-negated ahead of their turn by a few threads.
members_ahead::maker unnegated_ahead(std::shared_ptr<const range_source> source) {
  // The maker holds a share of the open archive, so the threads can read from it for as long as
  // the maker lives. The transform treats each byte alone, so it does not matter how the range is
  // split into pieces.
  return made_ahead(std::move(source), {}, [](std::span<std::uint8_t> bytes) {
    for (std::uint8_t& b : bytes) b = unnegated(b);
  });
}

}  // namespace

// ---- Readers ------------------------------------------------------------------------

std::vector<std::uint8_t> minori_pak_index_block(std::span<const std::uint8_t> archive, std::uint32_t index_bytes) {
  // The block has its full size even when the archive is shorter, with zeros in the rest. Entry
  // offsets are counted from the block's size, so shrinking it to what was read would shift the
  // members.
  std::vector<std::uint8_t> block(index_bytes, 0);
  const std::size_t n = std::min<std::size_t>(index_bytes, archive.size());
  std::transform(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n), block.begin(), unnegated);
  return block;
}

// Reads one entry of the un-negated block, hence plain le32 here, and leaves the reader at the
// next one. The member's range is not compared with the archive; range_for does that when the
// member is written.
indexed_member read_minori_pak_entry(byte_reader& block) {
  const std::size_t at = block.position();
  const std::uint64_t length = block.le32();
  // Without this test the name length computed below would wrap to a huge number.
  if (length < fmt::pak_entry_fixed)
    damage("位置 " + std::to_string(at) + " の項目の長さ " + std::to_string(length) + " が不正です");
  // The length does not count its own four bytes: an entry at 100 with length 28 must end by 132.
  // The sum is 64-bit and cannot wrap.
  if (at + length + 4 > block.size()) damage("位置 " + std::to_string(at) + " の項目が目次の外まで続いています");
  indexed_member m;
  m.name = block.fixed_name(length - fmt::pak_entry_fixed);
  const std::uint64_t size = block.le32();
  const std::uint64_t offset = block.le32();
  // Offsets count from the end of the index block: with a block of 4096 bytes, offset 100 and size
  // 50 give [4196, 4246).
  m.start = block.size() + offset;
  m.end = m.start + size;
  return m;
}

// All or nothing: the first damaged entry throws away the list. extract_minori_pak therefore runs
// the same loop itself. The number of entries comes from the layout, not from the archive.
std::vector<indexed_member> read_minori_pak_index(std::span<const std::uint8_t> block, fmt::pak_layout layout) {
  byte_reader r(block);
  r.seek(fmt::pak_entries_at);
  std::vector<indexed_member> members;
  for (std::uint32_t i = 0; i < layout.entries; ++i) members.push_back(read_minori_pak_entry(r));
  return members;
}

// Unlike the pak index, this one is un-negated while it is read, straight from the archive, and
// any damage refuses it whole.
std::vector<indexed_member> read_minori_paz_index(byte_reader r) {
  r.seek(fmt::paz_count_at);
  const std::uint64_t count = negated_le32(r);
  // The shortest entry: five characters, the NUL and the numbers.
  constexpr std::uint64_t shortest = fmt::paz_name_min + 1 + fmt::paz_after_name;
  // Tested before reserve(), so that a damaged count cannot ask for memory far beyond what the
  // file could describe. Dividing keeps the test free of overflow.
  if (count > r.remaining() / shortest) damage("項目数 " + std::to_string(count) + " の表がファイルに収まりません");
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    indexed_member m;
    // A NUL ends the name only once it has its minimum length; earlier ones are dropped without
    // being stored. With a minimum of five, "ab", NUL, "c.png", NUL reads as "abc.png".
    for (;;) {
      const std::uint8_t c = unnegated(r.u8());
      if (c == 0) {
        if (m.name.size() < fmt::paz_name_min) continue;
        break;
      }
      // Tested before the byte is added and after the NUL test, so a name of exactly the maximum
      // length is still accepted.
      if (m.name.size() == fmt::paz_name_max)
        damage("名前が " + std::to_string(fmt::paz_name_max) + " バイトを越えています");
      m.name += static_cast<char>(c);
    }
    // The start counts from the beginning of the archive, not from the end of the index as in a
    // pak. The size follows after four skipped bytes, and the last skip brings the reader to the
    // next name.
    m.start = negated_le32(r);
    r.skip(4);
    m.end = m.start + negated_le32(r);
    r.skip(12);
    members.push_back(std::move(m));
  }
  return members;
}

// ---- Workers ------------------------------------------------------------------------

int extract_minori_pak(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                       const minori_pak_kind& kind, bool convert) {
  return with_memory_box(ui, memory_box, [&] {
    // The empty boxes mean that an archive that is missing or does not open ends the worker with 0
    // and no box.
    const auto archive = open_archive_or_box(ui, input, {});
    if (!archive) return 0;
    // `index` below reads from this block without owning it, so the block must outlive the loop
    // over the entries.
    const std::vector<std::uint8_t> block = minori_pak_index_block(archive->bytes.bytes(), kind.layout.index_bytes);
    byte_reader index(block);
    index.seek(fmt::pak_entries_at);
    member_output out(output, archive->bytes.size());
    // The entries before a damage: damage further on keeps the members that came before.
    std::vector<indexed_member> members;
    // Kept until the members are written, then logged and shown.
    std::optional<format_error> damage_met;
    for (std::uint32_t i = 0; i < kind.layout.entries; ++i) {
      try {
        members.push_back(read_minori_pak_entry(index));
      } catch (const format_error& e) {
        // Entries vary in length and follow one another directly, so after a damaged one there is
        // no known place to go on from.
        damage_met = e;
        break;
      }
    }
    // The converted files go beside the members: no member is made ahead there.
    std::vector<std::string> others;
    // These names are collected without looking at the members' contents, so some may never be
    // written. That costs little: a member in their way is merely written in its turn.
    if (convert) {
      for (const indexed_member& m : members) {
        std::optional<std::string> name;
        if (kind.after == minori_after::png_to_bmp) name = with_last_three(m.name, "bmp");
        if (kind.after == minori_after::ogg_stereo) name = with_last_three(m.name, "wav");
        if (kind.after == minori_after::ogg_mono) name = m.name + ".wav";
        if (name) others.push_back(std::move(*name));
      }
    }
    // `members` is copied in, not moved, because the loop below still walks it; its indexes must
    // match those handed to settle().
    members_ahead ahead(members, output, archive->bytes.size(), unnegated_ahead(archive->source),
                        common::ahead_threads(4), others);
    // Runs in index order, which settle() requires. Conversion follows its own member at once,
    // before the next is written.
    for (std::size_t i = 0; i < members.size(); ++i) {
      const indexed_member& m = members[i];
      member_range range;
      const auto path = copy_negated_member(out, input, m, m.name, range, {&ahead, i});
      if (!path || !convert) continue;
      const std::string shown = shown_member_name(m.name);
      // Only members of the kind are converted; anything else stays as extracted.
      switch (kind.after) {
        case minori_after::none:
          break;
        case minori_after::png_to_bmp:
          // The kind is judged from the archive's own bytes, using the range that
          // copy_negated_member has just set.
          if (member_starts_with(*archive->source, range, png_magic)) png_member_to_bmp(out, shown, *path, m.name);
          break;
        case minori_after::ogg_stereo:
          if (member_starts_with(*archive->source, range, ogg_magic))
            ogg_member_to_wav(ui, out, shown, *path, with_last_three(m.name, "wav"), 2);
          break;
        case minori_after::ogg_mono:
          if (member_starts_with(*archive->source, range, ogg_magic))
            ogg_member_to_wav(ui, out, shown, *path, m.name + ".wav", 1);
          break;
      }
    }
    // The members' notes are reported before the box about the damage, and the result is 0 even
    // though the earlier members have been written.
    if (damage_met) log_bad_index(input, *damage_met);
    out.report(ui, caption_plain);
    if (damage_met) {
      show_worker_box(ui, box_file_problem_warning);
      return 0;
    }
    return 1;
  });
}

namespace {

// Joins a fixed layout and conversion to the command's paths; the workers below differ in nothing
// else.
int pak(platform::ui& ui, const command_args& args, fmt::pak_layout layout, minori_after after, bool convert) {
  return extract_minori_pak(ui, args.input, args.output, {layout, after}, convert);
}

}  // namespace

// A flag of exactly 1 turns the PNG conversion on; with any other value the members stay as
// extracted.
int extract_wind_bg_cg_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::wind_bg, minori_after::png_to_bmp, flag == 1);
}
int extract_wind_chara_cg_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::wind_chara, minori_after::png_to_bmp, flag == 1);
}
int extract_wind_sys_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::wind_sys, minori_after::png_to_bmp, flag == 1);
}
// Scripts have no conversion, so the false here agrees with minori_after::none.
int extract_wind_script_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::wind_script, minori_after::none, false);
}
// Sound archives take no flag: their Ogg members are always offered for conversion.
int extract_wind_bgm_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::wind_bgm, minori_after::ogg_stereo, true);
}
int extract_wind_se_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::wind_se, minori_after::ogg_stereo, true);
}
// Voices are decoded to one channel, and ".wav" is added to the whole name instead of replacing
// its last three bytes.
int extract_wind_voice_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::wind_voice, minori_after::ogg_mono, true);
}
int extract_soyokaze_bg_cg_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::soyokaze_bg, minori_after::png_to_bmp, flag == 1);
}
int extract_soyokaze_chara_cg_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::soyokaze_chara, minori_after::png_to_bmp, flag == 1);
}
int extract_soyokaze_sys_pak(platform::ui& ui, const command_args& args, int flag) {
  return pak(ui, args, fmt::soyokaze_sys, minori_after::png_to_bmp, flag == 1);
}
int extract_soyokaze_script_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::soyokaze_script, minori_after::none, false);
}
int extract_soyokaze_bgm_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::soyokaze_bgm, minori_after::ogg_stereo, true);
}
int extract_soyokaze_se_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::soyokaze_se, minori_after::ogg_stereo, true);
}
int extract_soyokaze_voice_pak(platform::ui& ui, const command_args& args) {
  return pak(ui, args, fmt::soyokaze_voice, minori_after::ogg_mono, true);
}

int extract_minori_paz(platform::ui& ui, const command_args& args) {
  // A damaged index gets a box and nothing is extracted; a missing or unopenable archive ends with
  // 0 and no box.
  const auto a = open_indexed_archive(ui, args.input, read_minori_paz_index, {.bad_index = box_file_problem_warning});
  if (!a) return 0;
  // The archive's own file name says what its members are.
  const std::string file_name = args.input.filename().string();
  const bool voice = contains_nocase(file_name, "voice.paz");
  const bool system = contains_nocase(file_name, "sys.paz");
  member_output out(args.output, a->bytes.size());
  std::vector<indexed_member> plan;
  std::vector<std::string> others;
  for (const indexed_member& m : a->members) {
    // The plan must carry the names the loop below writes under, so both build them alike: in a
    // voice archive "v01" becomes "v01.ogg". The tests for converted names must match the loop's
    // as well, or a member could be made ahead where a converted file goes.
    const std::string name = voice ? m.name + ".ogg" : m.name;
    plan.push_back({name, m.start, m.end});
    if (!system && name.find(".png") != std::string::npos)
      if (auto bmp = with_last_three(name, "bmp")) others.push_back(std::move(*bmp));
    if (name.find(".ogg") != std::string::npos)
      if (auto wav = with_last_three(name, "wav")) others.push_back(std::move(*wav));
  }
  members_ahead ahead(std::move(plan), args.output, a->bytes.size(), unnegated_ahead(a->source),
                      common::ahead_threads(4), others);
  for (std::size_t i = 0; i < a->members.size(); ++i) {
    const indexed_member& m = a->members[i];
    const std::string name = voice ? m.name + ".ogg" : m.name;
    member_range range;
    const auto path = copy_negated_member(out, args.input, m, name, range, {&ahead, i});
    if (!path) continue;
    const std::string shown = shown_member_name(name);
    // Here the name decides, not the first bytes: ".png" or ".ogg" anywhere in it, in lower case.
    // PNG members of a system archive stay as they are.
    if (!system && name.find(".png") != std::string::npos) png_member_to_bmp(out, shown, *path, name);
    // Voice members always pass, having been given ".ogg" above, and are decoded to one channel:
    // "v01" ends as "v01.wav".
    if (name.find(".ogg") != std::string::npos)
      ogg_member_to_wav(ui, out, shown, *path, with_last_three(name, "wav"), voice ? 1 : 2);
  }
  // Members that failed do not change the return value; they reach the user, and end the run as
  // failed, through this report.
  out.report(ui, caption_plain);
  return 1;
}

}  // namespace qm
