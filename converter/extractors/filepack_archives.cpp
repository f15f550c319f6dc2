/*
 * Unpacks three kinds of archive: FilePack, LibPack and the light library. Each worker opens its
 * archive, reads the index into named byte ranges and hands members_ahead a plan with one entry
 * per member, so that files can be prepared early. The main loop then walks the members in order
 * and passes its own index, so plan and loop must agree on position and file name. Pictures get
 * back the PNG head they lack, Ogg music can be decoded, and member_output gathers the notes
 * reported at the end.
 */
#include "converter/extractors/filepack_archives.h"

#include "converter/media/ogg_vorbis.h"
#include "converter/media/png_to_bmp.h"
#include "converter/toolkit/cp932_names.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_files.h"
#include "platform/output_root.h"

#include <array>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>

namespace qm {

using namespace filepack_archives_format;

namespace {

constexpr std::string_view caption = caption_plain;
constexpr worker_box file_problem = box_file_problem_warning;

constexpr std::string_view no_png_inside = "PNG を含まない大きさのため、そのまま書き出しました";

// Throws wrong_magic for a file too short to hold the magic as well as for one with other bytes.
// The length is tested first because the view reads magic.size() bytes unchecked.
void require_magic(byte_reader& r, std::string_view magic) {
  if (!r.holds(0, magic.size()) ||
      std::string_view(reinterpret_cast<const char*>(r.data().data()), magic.size()) != magic)
    throw wrong_magic("識別子がありません");
}

// The member's bytes after the `own` bytes it stores in place of the PNG's
// head, written behind `head` to the name with "png" for its last three
// characters. A member too short to hold any of the PNG is written as stored.
std::optional<std::filesystem::path> restore_png(member_output& out, const std::filesystem::path& input,
                                                 const indexed_member& m, std::span<const std::uint8_t> head,
                                                 std::size_t own, ahead_turn turn = {}) {
  const std::string shown = shown_member_name(m.name);
  auto range = out.range_for(shown, m.start, m.end);
  if (!range) return std::nullopt;
  // The member must be longer than `own`: with own 8, one of 8 bytes or fewer has nothing left to
  // restore. Its file is written, yet nullopt is returned, because a returned path tells the
  // caller that a PNG exists there, and the BMP step must not run on anything else.
  if (range->end - range->start <= own) {
    auto path = out.path_for(m.name);
    if (!path) return std::nullopt;
    make_member_folders(*path);
    out.note_changed(shown, no_png_inside);
    copy_member(out, shown, input, *path, *range, member_copier::load_binary5);
    return std::nullopt;
  }
  auto path = out.path_for(drop_last_chars(m.name, 3) + "png");
  if (!path) return std::nullopt;
  make_member_folders(*path);
  // When settle returns true the file has been dealt with and the copy below is skipped. A caller
  // that passes no turn has the copy made here.
  if (turn.ahead && turn.ahead->settle(turn.index, out, shown, *path)) return path;
  // Skips the bytes that stand in for the head: with own 8, a member at 100 to 500 is copied from
  // 108 to 500 behind `head`. `head` and `own` are passed apart, so the two lengths need not be
  // equal.
  if (!copy_member_after_head(out, shown, input, *path, {range->start + static_cast<std::uint32_t>(own), range->end},
                              head))
    return std::nullopt;
  return path;
}

// A member restore_png writes, as members_ahead sees it: its PNG is made ahead
// (members_ahead::maker restored_ahead) when the member holds any of it.
indexed_member restored_as(const indexed_member& m, std::size_t own) {
  // end > start is tested first, as the unsigned difference of a reversed range would wrap to a
  // huge length. A member without any PNG gets the range 0 to 0 but keeps its entry, since plan
  // positions must match member positions. Otherwise the range is the one restore_png copies.
  const std::string png = drop_last_chars(m.name, 3) + "png";
  return m.end > m.start && m.end - m.start > own ? indexed_member{png, m.start + own, m.end}
                                                  : indexed_member{png, 0, 0};
}

// Copies a member as stored to the path `name` gives; the path when written.
std::optional<std::filesystem::path> copy_as(member_output& out, const std::filesystem::path& input,
                                             const indexed_member& m, std::string_view name, member_copier how,
                                             ahead_turn turn = {}) {
  // Notes call the member by its name in the archive while `name` decides the file, so a song
  // written under its title can still be traced to its member.
  const std::string shown = shown_member_name(m.name);
  auto path = out.path_for(name);
  if (!path) return std::nullopt;
  auto range = out.range_for(shown, m.start, m.end);
  if (!range) return std::nullopt;
  make_member_folders(*path);
  if (turn.ahead && turn.ahead->settle(turn.index, out, shown, *path)) return path;
  if (!copy_member(out, shown, input, *path, *range, how)) return std::nullopt;
  return path;
}

// A member as the loop writes it: under `name`, and ahead of its turn only when `copied`.
indexed_member written_as(const indexed_member& m, std::string name, bool copied) {
  // The empty range holds the member's position and file name in the plan without giving any bytes
  // to copy early.
  return copied ? indexed_member{std::move(name), m.start, m.end} : indexed_member{std::move(name), 0, 0};
}

// The index, or nullopt after the box its refusal calls for.
template <class Read>
std::optional<std::vector<indexed_member>> read_or_box(platform::ui& ui, const std::filesystem::path& input,
                                                       const file_bytes& archive, Read read, const worker_box& on_magic,
                                                       const worker_box& on_count) {
  // The workers call this before they create any output, so a refused index leaves no files
  // behind. Each refusal is logged with its reason before the box, which shows only a general
  // text. An exception of another type passes through to the caller.
  try {
    return read(archive.reader());
  } catch (const wrong_magic& e) {
    log_bad_index(input, e);
    show_worker_box(ui, on_magic);
  } catch (const too_many_members& e) {
    log_bad_index(input, e);
    show_worker_box(ui, on_count);
  } catch (const format_error& e) {
    log_bad_index(input, e);
    show_worker_box(ui, file_problem);
  }
  return std::nullopt;
}

// ---- FilePack's Ogg question ----

// The run's Ogg state: 1 Yes, 2 No, 0 neither, plus 4 under 158 and 8 under 157.
class ogg_question {
 public:
  // The bits 4 and 8 only record the command for the error log and play no part in the answer.
  // Under 157 a Yes makes the state 8 + 1 = 9, which answer() masks down to 1.
  ogg_question(platform::ui& ui, int command) : ui_(ui), state_(command == 158 ? 4 : command == 157 ? 8 : 0) {}

  // 1 decode, 2 keep as Ogg, 0 the box gave neither.
  int answer() {
    // The first Yes or No sets a low bit, and later calls return it without a box. Any other
    // result sets nothing, so the next Ogg member asks again.
    if ((state_ & 3) == 0) {
      const int a = ui_.message_box("アーカイブ展開中にoggを検出しました\nOggVorbisをPCMに変換しますか？", "ogg検出",
                                    platform::mb_yesno | platform::mb_iconinformation);
      // A closed box answers No.
      if (a == platform::id_yes)
        state_ |= 1;
      else if (a == platform::id_no || a == platform::id_cancel)
        state_ |= 2;
    }
    return state_ & 3;
  }
  int state() const { return state_; }

 private:
  platform::ui& ui_;
  int state_;
};

// Called only after answer() gave 0, so the two low bits are clear and FlagCount is 8 under 157, 4
// under 158 and 0 for other ids. Each call replaces the previous log.
void write_error_log(int state) {
  std::ofstream log(std::filesystem::path(filepack_error_log), std::ios::binary | std::ios::trunc);
  log << "Username=" << prefix_user_name("") << "\nErrorCode=E-361\nFlagCount=" << state;
  if (!log) log_note(filepack_error_log, "書き出せません");
}

// Indexed by track number, 1 to 26. Entry 0 also serves every number outside that range.
constexpr std::array<std::string_view, 27> filepack_titles = {
    "Touch My Heart Title Ver.",
    "僕の妖精さんは今日も元気",
    "見上げれば、空",
    "日々太平",
    "今日も今日とて大運動会",
    "それでも時は刻む",
    "母の温もり",
    "猫と猫じゃらし",
    "祖母の日記",
    "静かな午後",
    "ぬくもり",
    "ありがとう",
    "瓶詰め妖精",
    "虚ろな瞳で佇むのは誰",
    "陽光の庭園",
    "澄み渡る空",
    "街頭のパン屋さん",
    "硝子の雨",
    "暖かい場所",
    "帰れる所・・・",
    "色鮮やかな町並み",
    "Touch My Heart Opening Ver.",
    "Touch My Heart MusicBox Ver.",
    "貴方にとどけ MusicBox Ver.",
    "Touch My Heart Halfsize Ver.",
    "Touch My Heart Karaoke Ver.",
    "貴方にとどけ",
};

// Indexed by a member's position in the archive, counted from 0, and not by digits in its name.
// Members from position 35 on have no title.
constexpr std::array<std::string_view, 35> libpack_titles = {
    "Flower Garden",
    "翡翠の調べ",
    "あなたとの約束",
    "目覚めは彼方の刻に…",
    "幸せは木漏れ日の下で…",
    "届かない思い",
    "The woman of fascination",
    "ガラスの心",
    "ぽかぽか日曜日",
    "星の瞬き",
    "One Two Junp!!",
    "空白の空間",
    "輝かしき未来を…",
    "ガラス細工の人形",
    "夕焼け空",
    "街のざわめき",
    "It's a show time",
    "はじめまして!",
    "サマータイム",
    "夢物語",
    "戸惑いの渦で…",
    "そして君と",
    "そして君と -Music box Mix Ver.-",
    "To the moment",
    "夏色の願い -Music box Ver.-",
    "ある風景の一日",
    "探索",
    "どうするの？",
    "Lovers",
    "私の願うこと",
    "夜の幻想",
    "The woman of fascination -Type 2-",
    "夏色の願い on Radio",
    "夏色の願い -DemoVer.-",
    "夏色の願い -Ending-",
};

}  // namespace

// ---- Readers ----

std::vector<indexed_member> read_filepack_index(byte_reader r) {
  require_magic(r, filepack_magic);
  const std::uint32_t count =
      read_table_count(r, filepack_count_at, filepack_max_count, filepack_entries_at, filepack_entry_size);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto field = r.bytes(filepack_name_width);
    indexed_member m;
    // Names are stored with their bits inverted: 0xBE becomes 0x41, an "A". A stored 0xFF inverts
    // to 0 and ends the name, while a name that fills the field needs no end mark. The whole field
    // has been read by now, so the size that follows is found however short the name is.
    for (std::uint8_t b : field) {
      const auto c = static_cast<std::uint8_t>(~b);
      if (c == 0) break;
      m.name += static_cast<char>(c);
    }
    // Held in 64 bits so that the end cannot wrap: start 0xFFFFFFF0 with size 0x20 ends at
    // 0x100000010, not at 0x10.
    const std::uint64_t size = r.le32();
    m.start = r.le32();
    m.end = m.start + size;
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<indexed_member> read_lib_index(byte_reader r, const lib_layout& layout) {
  require_magic(r, lib_magic);
  const std::uint32_t count = read_table_count(r, lib_count_at, layout.capacity, lib_entries_at, lib_entry_size);
  std::vector<indexed_member> members;
  members.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each entry is sought from the table's start, because the layouts differ in name width and in
    // where the size stands. Reading straight on from the name would work only where no gap
    // follows it.
    const std::size_t at = lib_entries_at + i * lib_entry_size;
    r.seek(at);
    indexed_member m;
    m.name = r.fixed_name(layout.name_width);
    r.seek(at + layout.size_at);
    const std::uint64_t size = r.le32();
    m.start = r.le32();
    m.end = m.start + size;
    members.push_back(std::move(m));
  }
  return members;
}

// Tracks 1 to 26 take their own entry. Track 0, which filepack_track_number gives when it finds no
// number, and anything past 26 take entry 0, so several members can share one title and the worker
// has to keep their files apart.
std::string_view filepack_song_title(int track) {
  return track >= 1 && track < static_cast<int>(filepack_titles.size()) ? filepack_titles[track] : filepack_titles[0];
}

std::span<const std::string_view> libpack_song_titles() { return libpack_titles; }

int filepack_track_number(std::string_view cp932_name) {
  // Takes the two characters before a four-character ending: "bgm07.ogg" gives "07" and so 7.
  // Reading stops at the first character that is no digit, so "a5b.ogg" gives 5 and "x5.ogg" gives
  // 0.
  const std::string two = last_chars(drop_last_chars(cp932_name, 4), 2);
  int n = 0;
  for (char c : two) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// ---- FilePack ----

int extract_palette_filepack(platform::ui& owner, const command_args& args) {
  const auto archive = open_archive_or_box(owner, args.input, {box_no_file_warning, box_no_file_warning});
  if (!archive) return 0;
  const auto members = read_or_box(owner, args.input, archive->bytes, read_filepack_index,
                                   {"｢愛Cute！キミに恋してる｣のゲームデータではありません", platform::mb_iconwarning},
                                   {"内部カウンタ数を超えるファイル数を検出しました", platform::mb_iconwarning});
  if (!members) return 0;

  member_output out(args.output, archive->bytes.size());
  ogg_question question(owner, args.id);
  std::set<std::filesystem::path> titles_written;
  int result = 1;
  // The music waits for the user's answer and is written in its turn; the rest goes
  // ahead, the pictures restored there.
  std::vector<indexed_member> plan;
  // Names the loop may write besides those in the plan: short pictures kept as stored, decoded
  // songs and titled songs.
  std::vector<std::string> others;
  for (const indexed_member& m : *members) {
    const bool pga = ends_with_chars(m.name, "pga");
    const bool chr = !pga && ends_with_chars(m.name, "chr");
    const bool ogg = !pga && !chr && ends_with_chars(m.name, "ogg");
    if (pga || chr) {
      plan.push_back(restored_as(m, pga ? filepack_pga_own_head : replaced_signature_head));
      others.push_back(m.name);  // too short to hold any of its PNG: written as stored
    } else {
      plan.push_back(written_as(m, m.name, !ogg));
    }
    if (ogg) {
      others.push_back(drop_last_chars(m.name, 3) + "wav");
      // Both endings are listed, since the user has not yet been asked which form to write.
      if (args.id == 157) {
        const std::string title = cp932_of(filepack_song_title(filepack_track_number(m.name)));
        others.push_back(title + ".wav");
        others.push_back(title + ".ogg");
      }
    }
  }
  // Chooses by the name in the archive, because the plan already calls restored pictures "png". A
  // pga member gets the whole png_head and a chr member only the PNG signature. Both must match
  // the restore_png calls in the loop, or a picture's bytes would depend on whether it was made
  // ahead.
  members_ahead::maker make = [&, plain = copy_ahead(archive->source), pga = made_ahead(archive->source, png_head),
                               chr = made_ahead(archive->source, std::span(png_head).first(png_signature_size))](
                                  std::size_t i, const member_ahead& m) {
    const std::string& name = (*members)[i].name;
    return ends_with_chars(name, "pga") ? pga(i, m) : ends_with_chars(name, "chr") ? chr(i, m) : plain(i, m);
  };
  // Declared after `members`, which the maker holds by reference, so it is destroyed before them.
  members_ahead ahead(std::move(plan), args.output, archive->bytes.size(), std::move(make), common::ahead_threads(4),
                      others);
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    // Endings compare exactly: "CG03.PGA" is an ordinary member.
    if (ends_with_chars(m.name, "pga")) {
      restore_png(out, args.input, m, png_head, filepack_pga_own_head, {&ahead, i});
    } else if (ends_with_chars(m.name, "chr")) {
      restore_png(out, args.input, m, std::span(png_head).first(png_signature_size), replaced_signature_head,
                  {&ahead, i});
    } else if (ends_with_chars(m.name, "ogg")) {
      const int answer = question.answer();
      // Without an answer this song is skipped and the run will return 0, but the loop goes on to
      // the other members.
      if (answer == 0) {
        owner.message_box(caption, "E-361", platform::mb_iconwarning);
        write_error_log(question.state());
        result = 0;
        continue;
      }
      const bool decode = answer == 1;
      std::string own_wav = drop_last_chars(m.name, 3) + "wav";
      // Outside 157 both files keep the member's own name. Decoding works from the Ogg file just
      // written, so it is tried only when that copy succeeded.
      if (args.id != 157) {
        auto ogg = copy_as(out, args.input, m, m.name, member_copier::load_binary5);
        if (ogg && decode) {
          if (auto wav = out.path_for(own_wav)) decode_ogg_member(owner, out, *ogg, *wav, 2);
        }
        continue;
      }
      const std::string title = cp932_of(filepack_song_title(filepack_track_number(m.name)));
      auto titled = out.path_for(title + (decode ? ".wav" : ".ogg"));
      if (!titled) continue;
      // Two members can lead to one title: "bgm30.ogg" and "bgm40.ogg" are both past the table and
      // get entry 0. The first takes the title, and the second falls back to its own name instead
      // of overwriting it.
      const bool own_name = titles_written.count(*titled) != 0;
      if (own_name)
        out.note_changed(shown_member_name(m.name),
                         "同じ曲名のファイルをこの実行で書き出したため、元の名前で書き出しました");
      if (!decode) {
        auto written =
            copy_as(out, args.input, m, own_name ? std::string_view(m.name) : std::string_view(title + ".ogg"),
                    member_copier::load_binary5);
        // A title counts as taken only once its file is written, so a song that fails leaves it
        // free for the next member with the same title.
        if (written && !own_name) titles_written.insert(*titled);
        continue;
      }
      // The decoder needs the Ogg as a file, so that goes out under the member's own name and only
      // the WAVE takes the title.
      auto ogg = copy_as(out, args.input, m, m.name, member_copier::load_binary5);
      if (!ogg) continue;
      auto wav = own_name ? out.path_for(own_wav) : titled;
      if (wav && decode_ogg_member(owner, out, *ogg, *wav, 2) && !own_name) titles_written.insert(*titled);
    } else {
      copy_as(out, args.input, m, m.name, member_copier::load_binary5, {&ahead, i});
    }
  }
  // Members that could not be written do not lower `result`; only an unanswered Ogg question does.
  out.report(owner, caption);
  return result;
}

// ---- LibPack ----

int extract_palette_libpack(platform::ui& owner, const command_args& args) {
  const opened_archive a = open_archive(args.input);
  // A failed open goes to the log alone, as does a wrong magic below, so the user sees no box for
  // either.
  if (a.state != opened_archive::ok) {
    log_note(args.input.string(), "開けません");
    return 0;
  }
  const file_bytes& archive = *a.bytes;
  if (archive.size() < lib_magic.size() ||
      std::string_view(reinterpret_cast<const char*>(archive.bytes().data()), lib_magic.size()) != lib_magic) {
    log_note(args.input.string(), "LibPack アーカイブではありません");
    return 0;
  }
  // Tested after the magic, so only a real LibPack archive gets this box, and before the index is
  // read, so nothing is written.
  if (args.input.native().find("char.lib") != std::string::npos) {
    owner.message_box(
        "現在、多段層ファイルシステム開発中のため利用できません\n次バージョンにて完全版が実装される予定です。",
        caption_spaced, platform::mb_iconinformation);
    return 0;
  }
  // The magic was compared above, so require_magic cannot throw here and the empty box passed for
  // that case is not shown.
  const auto members = read_or_box(
      owner, args.input, archive, [](byte_reader r) { return read_lib_index(r, libpack_layout); }, {}, file_problem);
  if (!members) return 0;

  // This box and the ones below only inform: their result is not looked at and the run goes on.
  if (args.id == 40191)
    owner.message_box("WAVEとして抽出した場合、通常で950MB程度の容量を必要とします。", caption,
                      platform::mb_iconinformation);
  if (args.id == 40197) {
    struct size_box {
      std::string_view archive, text;
    };
    static constexpr size_box boxes[] = {
        {"hav.lib", "WAVEとして抽出した場合、通常で680MB～1100MB程度の容量を必要とします。"},
        {"mov.lib", "WAVEとして抽出した場合、通常で510MB～900MB程度の容量を必要とします。"},
        {"siv.lib", "WAVEとして抽出した場合、通常で800MB～1250MB程度の容量を必要とします。"},
        {"ymv.lib", "WAVEとして抽出した場合、通常で670MB～1080MB程度の容量を必要とします。"},
        {"yuv.lib", "WAVEとして抽出した場合、通常で550MB～950MB程度の容量を必要とします。"},
        {"ycv.lib", "WAVEとして抽出した場合、通常で130MB～250MB程度の容量を必要とします。"},
    };
    for (const auto& b : boxes)
      if (args.input.native().find(b.archive) != std::string::npos)
        owner.message_box(b.text, caption, platform::mb_iconinformation);
  }

  member_output out(args.output, archive.size());
  const auto titles = libpack_song_titles();
  // The title goes by position, not by the digits it replaces: "bgm01.ogg" as the first member
  // loses "01.ogg" and becomes "bgm" plus title 0. This form has no dot at its end, whereas the
  // untitled form keeps it ("bgm40."), so callers add ".wav" to the first and "wav" to the second.
  const auto title_base_of = [&](std::size_t i) {
    const indexed_member& m = (*members)[i];
    // Music past the title table keeps its own name.
    return i < titles.size() ? drop_last_chars(m.name, 6) + cp932_of(titles[i]) : drop_last_chars(m.name, 3);
  };
  // The members copied as stored are copied ahead, and so are the pictures restored.
  std::vector<indexed_member> plan;
  std::vector<std::string> others;
  // Every case adds exactly one plan entry, even for a member that is not written, because the
  // loop below hands its own index to members_ahead. The name must be the one the loop will use
  // for the same id.
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    const bool titled = i < titles.size();
    switch (args.id) {
      case 40190:
        plan.push_back(written_as(m, titled ? title_base_of(i) + ".ogg" : m.name, true));
        break;
      case 40191:
      case 40197:
        plan.push_back(written_as(m, m.name, true));
        others.push_back(args.id == 40191 && titled ? title_base_of(i) + ".wav" : drop_last_chars(m.name, 3) + "wav");
        break;
      case 40192:
        plan.push_back(written_as(m, m.name, true));
        if (!ends_with_chars(m.name, "ogg")) others.push_back(drop_last_chars(m.name, 3) + "ogg");
        break;
      case 40193:
      case 40196:
        plan.push_back(written_as(m, m.name, true));
        break;
      case 40194:
      case 40195:
        // Only the pictures are written; 40195 turns each into a BMP beside it.
        plan.push_back(ends_with_chars(m.name, "pga") ? restored_as(m, replaced_signature_head)
                                                      : written_as(m, m.name, false));
        others.push_back(m.name);
        if (args.id == 40195) others.push_back(drop_last_chars(m.name, 3) + "bmp");
        break;
      default:
        // The loop writes nothing for an id without a case, so the entry is only a placeholder
        // with an empty range.
        plan.push_back(written_as(m, m.name, false));
        others.push_back(drop_last_chars(m.name, 3) + "png");
        others.push_back(drop_last_chars(m.name, 3) + "bmp");
        break;
    }
  }
  // The picture commands need no look at the name here: in their plan only pga members can have a
  // range that is not empty, and the others hold 0 to 0.
  members_ahead::maker make = [&, plain = copy_ahead(a.source),
                               pga = made_ahead(a.source, std::span(png_head).first(png_signature_size))](
                                  std::size_t i, const member_ahead& m) {
    return (args.id == 40194 || args.id == 40195) ? pga(i, m) : plain(i, m);
  };
  members_ahead ahead(std::move(plan), args.output, archive.size(), std::move(make), common::ahead_threads(4), others);
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    const std::string base = drop_last_chars(m.name, 3);
    // Music past the title table keeps its own name.
    const bool titled = i < titles.size();
    // Has to give the same name as title_base_of, from which the plan was built; change the two
    // together.
    const std::string title_base = titled ? drop_last_chars(m.name, 6) + cp932_of(titles[i]) : base;
    switch (args.id) {
      case 40190:
        copy_as(out, args.input, m, titled ? title_base + ".ogg" : m.name, member_copier::new_file, {&ahead, i});
        break;
      case 40191:
      case 40197: {
        auto ogg = copy_as(out, args.input, m, m.name, member_copier::new_file, {&ahead, i});
        if (!ogg) break;
        // 40191 puts the title on the WAVE, while 40197 only changes the ending of the member's
        // name. The Ogg copy has its stored name in both.
        auto wav = out.path_for(args.id == 40191 && titled ? title_base + ".wav" : base + "wav");
        if (wav) decode_ogg_member(owner, out, *ogg, *wav, args.id == 40191 ? 2 : 1);
        break;
      }
      case 40192: {
        // A member that is Ogg already stays as stored.
        auto wav = copy_as(out, args.input, m, m.name, member_copier::new_file, {&ahead, i});
        if (!wav || ends_with_chars(m.name, "ogg")) break;
        auto ogg = out.path_for(base + "ogg");
        if (!ogg) break;
        // The copy as stored is written first and is the source for the encoder. Only a return of
        // 1 counts as success; after a failure the copy stays in place and the member is noted as
        // changed.
        const auto encoded = out.convert_written(
            *wav, *ogg,
            [&](conversion_input wave, bool) { return convert_wav_to_ogg(owner, std::move(wave), *ogg) == 1; }, true);
        if (encoded == member_output::conversion::failed)
          out.note_changed(shown_member_name(m.name), "Ogg Vorbis に変換できなかったため、そのまま残しました");
        break;
      }
      case 40193:
      case 40196:
        copy_as(out, args.input, m, m.name, member_copier::new_file, {&ahead, i});
        break;
      case 40194:
      case 40195: {
        if (!ends_with_chars(m.name, "pga")) break;
        auto png = restore_png(out, args.input, m, std::span(png_head).first(png_signature_size),
                               replaced_signature_head, {&ahead, i});
        if (!png || args.id == 40194) break;
        const auto bmp = with_extension(*png, ".bmp");
        // Filled in by the conversion through its address, so it means something only after
        // convert_written has returned.
        png_to_bmp_failure why{};
        const auto converted = out.convert_written(
            *png, bmp,
            [&](conversion_input picture, bool) { return convert_png_to_bmp(std::move(picture), bmp, &why) == 1; },
            true);
        if (converted == member_output::conversion::failed) {
          const std::string line =
              text_with_reason("BMP に変換できなかったため、PNG のまま残しました", png_to_bmp_failure_text(why));
          // A picture kept as PNG is written in another form; one that met too little
          // memory is a failure of the run, as any member's is.
          if (why == png_to_bmp_failure::no_memory)
            out.note(png->filename().string(), line);
          else
            out.note_changed(png->filename().string(), line);
        }
        break;
      }
      default:
        break;
    }
  }
  out.report(owner, caption);
  return 1;
}

// ---- light ----

int extract_light_lib_archive(platform::ui& owner, const command_args& args) {
  const opened_archive a = open_archive(args.input);
  // An archive that cannot be opened ends the run without a box or a log line from here.
  if (a.state != opened_archive::ok) return 0;
  const auto members = read_or_box(
      owner, args.input, *a.bytes, [](byte_reader r) { return read_lib_index(r, light_lib_layout); },
      {"これは｢Magistr Temple｣ゲームデータじゃ在りません", platform::mb_ok}, file_problem);
  if (!members) return 0;

  // The question is put once, before anything is written, because the WAVE names must be known
  // when members_ahead is built. It is not asked when no name contains ".ogg" in any case, and
  // every result but Yes leaves the music as Ogg.
  bool has_ogg = false;
  for (const auto& m : *members) has_ogg = has_ogg || contains_nocase(m.name, ".ogg");
  const bool decode =
      has_ogg && owner.message_box(
                     "アーカイブ展開中にoggファイルを検出しました。\noggファイルを自動でwav変換しますか？"
                     "\n出力WAVファイル: [44100Hz 16bit st] 約479MB",
                     "ogg検出", platform::mb_yesno) == platform::id_yes;

  member_output out(args.output, a.bytes->size());
  std::vector<std::string> wavs;
  if (decode)
    for (const auto& m : *members)
      if (equal_nocase(last_chars(m.name, 3), "ogg")) wavs.push_back(drop_last_chars(m.name, 3) + "wav");
  // Each member is copied as stored under its own name, so the index itself serves as the plan.
  members_ahead ahead(*members, args.output, a.bytes->size(), copy_ahead(a.source), common::ahead_threads(4), wavs);
  for (std::size_t i = 0; i < members->size(); ++i) {
    const indexed_member& m = (*members)[i];
    auto path = copy_as(out, args.input, m, m.name, member_copier::file_range, {&ahead, i});
    // Only the last three characters decide, in any case: "a.OGG" is decoded to "a.wav". A member
    // whose copy failed is passed over.
    if (!path || !decode || !equal_nocase(last_chars(m.name, 3), "ogg")) continue;
    if (auto wav = out.path_for(drop_last_chars(m.name, 3) + "wav")) decode_ogg_member(owner, out, *path, *wav, 1);
  }
  out.report(owner, caption);
  // Reached whenever the index could be read; the failure of a single member does not change the
  // return value.
  return 1;
}

}  // namespace qm
