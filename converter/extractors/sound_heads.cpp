// Each format is one plan made from the file's first bytes and its size (the
// header, the range of the file behind it, and how those bytes are written);
// the workers only find the files, apply the plans through the range copier
// and note what they could not write.
#include "converter/extractors/sound_heads.h"

#include "common/byte_order.h"
#include "converter/extractors/member_output.h"
#include "converter/extractors/sound_heads_format.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/system_texts.h"
#include "platform/environment.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/part_files.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>

namespace qm {

namespace {

namespace fs = std::filesystem;
using namespace sound_heads_format;

constexpr std::string_view ogg_question =
    "OggVorbis形式で圧縮しますか？\n圧縮すると、ファイルサイズは約５分の１になります\n"
    "圧縮の際に、サンプリングレートを自動的に44100Hzに変換します";

// Indexed by track number minus one and shared by both track sets. The array length is
// second_set_tracks, so a title left out would leave an empty entry at the end, which
// convert_track_set treats as a track without a title.
constexpr std::array<std::string_view, second_set_tracks> track_titles = {
    "Song of Spring Days",
    "夜は静かに流れて…",
    "Step BY Step",
    "僕は優しい歌になる",
    "Honey Blue",
    "日々是事無…",
    "Sweet Tone",
    "桜の君",
    "はるひな",
    "Go Ready Go!",
    "Moon Light",
    "Wind of Sadness",
    "Why",
    "Without You",
    "Love Songs",
    "My Dear",
    "Surprise Attack!",
    "Hard Edge",
    "Final Attack",
    "Angel Falling",
    "Lost Memories",
    "遠い約束",
    "Sweet Songs",
    "Lives of Children",
    "Brave Heart",
    "Action!",
    "in The Dark",
    "The End Of Destiny",
    "想いの果て…",
    "See you ～instrumental",
    "See you ～小さな永遠 アカペラVer",
    "See you ～小さな永遠",
    "君と出会えた季節",
    "涙の誓い",
    "リリカル･マジック ～すてきな魔法～",
    "Song To You",
    "君よ優しい風になれ",
};

// ---- Plans -------------------------------------------------------------------

void put_bytes(std::vector<std::uint8_t>& v, std::string_view text) { v.insert(v.end(), text.begin(), text.end()); }

// Only the reason is filled in; the header stays empty and the data range stays 0 to 0. Such a
// plan describes nothing to write, which is why write_planned looks at `refusal` before it copies.
sound_plan refused(sound_plan::refusal_t why) {
  sound_plan p;
  p.refusal = why;
  return p;
}

// The copiers take 32-bit positions and a WAVE file 32-bit sizes.
bool fits_32_bits(std::uint64_t size, std::uint64_t data_size) {
  // The two limits are separate because doubling makes the output longer than the input: a ".px"
  // of 3,000,000,000 bytes has positions that fit, but its doubled samples take 5,999,999,912
  // bytes and do not.
  return size <= std::numeric_limits<std::uint32_t>::max() && data_size <= common::wave_max_data_size;
}

// The standard header for `format`, then [head, size) of the file.
sound_plan standard_plan(const common::wave_format& format, std::uint64_t size, std::size_t head,
                         std::uint64_t data_size, range_transform how) {
  // A file of exactly `head` bytes passes and gives a WAVE file with a header and no samples.
  // `data_size` is a parameter of its own because a transform can write more bytes than the range
  // [head, size) holds.
  if (size < head) return refused(sound_plan::too_short);
  if (!fits_32_bits(size, data_size)) return refused(sound_plan::too_large);
  sound_plan p;
  const auto header = common::make_wave_header(format, data_size);
  p.header.assign(header.begin(), header.end());
  // The narrowing loses nothing: `size` has passed fits_32_bits and `head` is not larger than
  // `size`.
  p.data_start = static_cast<std::uint32_t>(head);
  p.data_end = static_cast<std::uint32_t>(size);
  p.transform = how;
  return p;
}

// "RIFF", riff, "WAVEfmt ", 0x10 and 19 bytes of the file: the chunk length's
// upper bytes and the PCM block the file carries itself.
std::vector<std::uint8_t> spliced_head(std::uint32_t riff, std::span<const std::uint8_t> format19) {
  // The parts add up to 4 + 4 + 8 + 1 + 19 + 4 = 40 bytes, ending just after "data". The 4-byte
  // data size must come next: the XPCM plan appends one, while the ".yav" plan lets the copied
  // range begin with the stored one.
  std::vector<std::uint8_t> h;
  h.reserve(44);  // with the data size the caller adds
  put_bytes(h, "RIFF");
  common::append_le32(h, riff);
  put_bytes(h, "WAVEfmt ");
  // The low byte of the little-endian chunk length 16. The first three bytes of `format19`
  // complete that length, and the other sixteen are the PCM format block.
  h.push_back(0x10);
  h.insert(h.end(), format19.begin(), format19.end());
  put_bytes(h, "data");
  return h;
}

// ---- Files -------------------------------------------------------------------

// A raw sound file's size and first bytes; nullopt with why not.
struct sound_source {
  // The size of the whole file, not of `head`.
  std::uint64_t size = 0;
  // Holds fewer bytes than were asked for when the file is shorter, and none when the caller asked
  // for 0. The plans therefore check its length before reading fields from it.
  std::vector<std::uint8_t> head;
};

// Callers whose plan needs only the size pass 0 for `head_bytes`; the file is still opened, so one
// that cannot be opened is reported before any output is started. `why` is set only on failure.
std::optional<sound_source> read_source(const fs::path& input, std::size_t head_bytes, std::string& why) {
  std::error_code ec;
  platform::unique_fd fd = platform::open_regular_for_reading(input, ec);
  if (!fd) {
    why = ec.value() == ENOENT ? "ファイルが見つかりません" : "開けません（" + text_reason(ec.value()) + "）";
    return std::nullopt;
  }
  const auto size = platform::file_size(input);
  if (!size) {
    why = "大きさが分かりません";
    return std::nullopt;
  }
  sound_source s;
  s.size = *size;
  // Asking for no more than the file holds lets a tiny file through to its plan, which refuses it
  // as too short instead of reporting a read error here.
  s.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(head_bytes, s.size)));
  if (platform::pread_full(fd.get(), s.head.data(), s.head.size(), 0) != s.head.size()) {
    why = "読み込めませんでした";
    return std::nullopt;
  }
  return s;
}

// Called only for a plan that was refused, so whatever is not too_short is too_large.
std::string refusal_in_words(sound_plan::refusal_t r) {
  return r == sound_plan::too_short ? "音声のヘッダーより短いファイルです"
                                    : "4GB を越えるため WAVE ファイルにできません";
}

// The range_copy_no_output text is built from last_output_error(), so this has to run right after
// the copy, before another output operation can replace that error. note_failure later rebuilds
// the same text to recognise the case.
std::string copy_status_in_words(int status) {
  switch (status) {
    case range_copy_no_input:
      return "読み込めませんでした";
    case range_copy_short_input:
      return "読んでいる間にファイルが短くなりました";
    case range_copy_output_is_input:
      return std::string(text_output_is_input);
    case range_copy_no_output:
      return text_cannot_write(last_output_error());
    case range_copy_no_buffer:
      return std::string(text_no_memory);
    default:
      return "書き出しに失敗しました（" + std::to_string(status) + "）";
  }
}

// Writes `target` as the plan says, complete or not at all: "" when written, else why not.
std::string write_planned(const fs::path& input, const fs::path& target, const sound_plan& plan) {
  // The refusal is checked before the copier is called, so a refused plan never reaches the target
  // path.
  if (plan.refusal != sound_plan::none) return refusal_in_words(plan.refusal);
  const int status = copy_range_after_head(plan.header, plan.data_start, plan.data_end, input, target, plan.transform);
  return status == range_copy_ok ? std::string() : copy_status_in_words(status);
}

// note_failure recognises a failed encoding by comparing with this exact text, so
// convert_janis_px_file has to report that failure through this constant.
constexpr std::string_view ogg_not_written = "Ogg Vorbis ファイルを書き出せませんでした";

// Notes why `name` was not written; a write refused only because the picked
// folder could not be made is said once by the run instead.
void note_failure(member_output& out, std::string_view name, const std::string& why) {
  // Only the worded reason arrives here, so the cause is found again by rebuilding the text for
  // the last output error and comparing. If the two differ, the failure is noted as usual.
  const int error = last_output_error();
  if (error != 0 && why == text_cannot_write(error) && failed_for_picked_folder(error)) return;
  if (why == ogg_not_written && failed_for_picked_folder(platform::current_output_root_error().value())) return;
  out.note(name, why);
}

// A stored size that disagrees with the bytes that follow, in words ("" when it agrees).
std::string stored_size_in_words(const sound_plan& plan, std::string_view field, std::uint64_t expected,
                                 std::string_view kept) {
  // `expected` must be in the field's own terms: XPCM's field counts 44 more than the data, so its
  // caller adds 44 before passing it. For a refused plan the field was never compared, so the
  // result is empty.
  if (!plan.stored_size_differs) return {};
  return std::string(field) + "は " + std::to_string(*plan.stored_size_differs) + "、続くデータからは " +
         std::to_string(expected) + " です（" + std::string(kept) + "）";
}

// Regular files of `folder` matching `pattern`, in name order.
std::vector<fs::path> listed_files(const fs::path& folder, std::string_view pattern) {
  // The listing is filtered through file_exists, because a folder can carry a matching name too.
  std::vector<fs::path> files;
  for (const fs::path& p : platform::list_folder(folder, pattern))
    if (platform::file_exists(p)) files.push_back(p);
  return files;
}

// Only the last extension is replaced: "a.b.px" becomes "a.b.wav". The input's own folder is
// dropped, so the result lies directly in `folder`.
fs::path wav_beside(const fs::path& folder, const fs::path& input) { return folder / (input.stem().native() + ".wav"); }

// Our own temporary WAVE files: one name per file converted in this process.
fs::path temporary_wave() {
  // The process id keeps two running programs apart and the counter keeps files within one program
  // apart; it is atomic so that calls from several threads still get different numbers.
  static std::atomic<unsigned> serial{0};
  return platform::temp_folder() / ("px-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".wav");
}

// ---- Track sets --------------------------------------------------------------

enum class track_set { first, second };

// The sets differ only from track 34 on. In the second set 34 is "TH-op", 35 is "Hako2-01" and 37
// is "Hako2-03"; in the first set 34 is simply "TH-34".
std::string track_stem(track_set set, int n) {
  if (set == track_set::second && n == 34) return "TH-op";
  if (set == track_set::second && n > 34) return "Hako2-" + numbered(static_cast<std::size_t>(n - 34), 2);
  return "TH-" + numbered(static_cast<std::size_t>(n), 2);
}

// The track's file in `folder`: the exact name, else one that differs only in
// ASCII case (the first in name order).
std::optional<fs::path> find_track(const fs::path& folder, const std::string& name) {
  if (platform::file_exists(folder / name)) return folder / name;
  // The name itself serves as the pattern. The names come from track_stem plus ".px" and contain
  // no wildcard characters, so only the spelling in upper or lower case can vary.
  auto files = listed_files(folder, name);
  if (files.empty()) return std::nullopt;
  return files.front();
}

// Both ends of the range count. Each failure returns at once, so later tracks are not tried; a
// range whose `first` lies beyond `last` converts nothing and gives 1.
int convert_track_set(track_set set, const fs::path& output, const fs::path& input, int first, int last, int titles) {
  if (first == 0) first = 1;
  ensure_folder(output);
  member_output out(output, 0);
  for (int n = first; n <= last; ++n) {
    const std::string stem = track_stem(set, n);
    const std::string px_name = stem + ".px";
    std::string wav_name = stem + ".wav";
    // A title changes only the output name; the input is still looked up by its track stem. The
    // title is checked first, so a track outside the table ends the run before its file is
    // searched for.
    if (titles) {
      const std::string_view title = px_track_title(n);
      if (title.empty()) {
        out.note(px_name, "曲名の表にない曲です");
        return 0;
      }
      wav_name = std::string(title) + ".wav";
    }
    const auto px = find_track(input, px_name);
    if (!px) {
      out.note(px_name, "ファイルが見つかりません");
      return 0;
    }
    std::string why;
    // No head bytes are requested because the ".px" plan depends on the size alone.
    const auto source = read_source(*px, 0, why);
    if (!source) {
      out.note(px_name, why);
      return 0;
    }
    const fs::path wav = output / wav_name;
    if (set == track_set::first)
      progress_line("Convert:" + px_name + "→" + stem + ".wav:" + std::to_string(source->size));
    else
      progress_line("Convert:" + px->string() + "→" + wav.string() + ":" + std::to_string(source->size));
    why = write_planned(*px, wav, plan_px_sound(source->size, false));
    if (!why.empty()) {
      note_failure(out, px_name, why);
      return 0;
    }
  }
  progress_line("ConvertDone!");
  return 1;
}

}  // namespace

// The size is compared before the subtraction because it is unsigned: 40 - 44 would wrap to a huge
// sample count instead of going negative.
sound_plan plan_px_sound(std::uint64_t size, bool doubled) {
  if (size < px_head_size) return refused(sound_plan::too_short);
  const std::uint64_t samples = size - px_head_size;
  if (!doubled) return standard_plan(px_format, size, px_head_size, samples, {});
  // The header has to announce the doubled length, since each frame is written twice. A file of
  // 444 bytes has 400 sample bytes, gives 800, and at twice the rate plays for the same time.
  return standard_plan(px_doubled_format, size, px_head_size, 2 * samples,
                       {range_transform::doubled, 0, px_frame_size});
}

sound_plan plan_xpcm_sound(std::span<const std::uint8_t> head, std::uint64_t size) {
  // Both lengths are checked: `size` guards the subtraction below, and `head` guards the format
  // bytes and the stored size that are read from it.
  if (size < xpcm_head_size || head.size() < xpcm_head_size) return refused(sound_plan::too_short);
  const std::uint64_t data = size - xpcm_head_size;
  if (!fits_32_bits(size, data)) return refused(sound_plan::too_large);
  const auto d = static_cast<std::uint32_t>(data);
  // For a file of 1028 bytes, d is 1000: the RIFF size is 36 + 1000 = 1036, the data size 1000,
  // and the stored value that agrees is 1044.
  sound_plan p;
  // Both sizes count the bytes that follow; the stored V is only checked against them.
  p.header = spliced_head(36 + d, head.subspan(xpcm_format_start, xpcm_head_size - xpcm_format_start));
  common::append_le32(p.header, d);
  p.data_start = xpcm_head_size;
  p.data_end = static_cast<std::uint32_t>(size);
  const std::uint32_t v = common::read_le32(head.data() + xpcm_size_offset);
  // The subtraction is done modulo 2^32, so a stored value below 44 wraps to a large number and is
  // normally reported as different. The difference is only recorded; the header keeps the size
  // computed from the file.
  if (static_cast<std::uint32_t>(v - 44) != d) p.stored_size_differs = v;
  return p;
}

sound_plan plan_yav_sound(std::span<const std::uint8_t> head, std::uint64_t size) {
  if (size < yav_head_size || head.size() < yav_head_size) return refused(sound_plan::too_short);
  const std::uint64_t data = size - yav_head_size;
  if (!fits_32_bits(size, data)) return refused(sound_plan::too_large);
  sound_plan p;
  // The file's own data length comes along with the samples, as stored.
  p.header = spliced_head(static_cast<std::uint32_t>(size + 10),
                          head.subspan(yav_format_start, yav_format_end - yav_format_start));
  // The range begins at the stored 4-byte length, at byte 22, so the output is 40 + (size - 22) =
  // size + 18 bytes. The RIFF size leaves out the first 8 of them, which gives the size + 10 used
  // above.
  p.data_start = yav_length_offset;
  p.data_end = static_cast<std::uint32_t>(size);
  const std::uint32_t stored = common::read_le32(head.data() + yav_length_offset);
  // A disagreement does not refuse the file; it is kept so that the worker can mention it.
  if (stored != data) p.stored_size_differs = stored;
  return p;
}

sound_plan plan_str_sound(std::uint64_t size) {
  // This check cannot be left to standard_plan: the subtraction in the call's arguments is
  // evaluated before standard_plan runs and would wrap for a shorter file.
  if (size < str_head_size) return refused(sound_plan::too_short);
  return standard_plan(str_format, size, str_head_size, size - str_head_size, {range_transform::xor_key, str_key, 0});
}

std::string_view px_track_title(int track) {
  // Track 1 is entry 0 and track 37 is entry 36; 0 and 38 give an empty title, as does any
  // negative number.
  if (track < 1 || track > second_set_tracks) return {};
  return track_titles[static_cast<std::size_t>(track - 1)];
}

int convert_janis_px_file(const fs::path& wav, const fs::path& px, platform::ui& ui, bool ogg,
                          std::string_view rate_text, int skip, std::string* why) {
  std::string reason;
  // Every failure leaves through here, so `why` is set exactly when the result is 0, and a caller
  // that passed null simply gets the 0.
  auto fail = [&](std::string text) {
    if (why) *why = std::move(text);
    return 0;
  };
  // This comes before all other checks, so with `skip` set even a missing file or an unsupported
  // rate text gives 1.
  if (skip) return 1;
  // The rate text matters only for Ogg output; a plain WAVE file ignores it.
  if (ogg && rate_text != px_rate_text) {
    log_note(px.string(), "サンプリングレートの変換「" + std::string(rate_text) + "」はできません");
    return fail("変換できないサンプリングレートです");
  }
  const auto source = read_source(px, 0, reason);
  if (!source) return fail(reason);
  if (!ogg) {
    // The plan is made before the progress line so that a refused file is not announced as being
    // converted.
    const sound_plan plan = plan_px_sound(source->size, false);
    if (plan.refusal == sound_plan::none)
      progress_line("Convert:" + px.string() + "→" + wav.string() + ":" + std::to_string(source->size));
    reason = write_planned(px, wav, plan);
    return reason.empty() ? 1 : fail(reason);
  }
  // The doubled WAVE is ours alone: a user's <base>.wav beside the Ogg file is never touched.
  const fs::path temp = temporary_wave();
  const platform::part_file_mark temp_mark(temp);
  reason = write_planned(px, temp, plan_px_sound(source->size, true));
  int encoded = 0;
  // Encoding runs only on a completely written WAVE file. The Ogg name comes from `wav`, not from
  // the temporary name.
  if (reason.empty()) encoded = convert_wav_to_ogg(ui, written_input(temp), with_extension(wav, ".ogg"));
  std::error_code ec;
  // Removal happens before either result is returned, so success, a failed WAVE and a failed
  // encoding all clean up. The error code overload keeps a failed removal from throwing, and it
  // does not change the result.
  fs::remove(temp, ec);
  // The WAVE failure is reported first, because `encoded` is also 0 when the encoder was never
  // started.
  if (!reason.empty()) return fail(reason);
  return encoded ? 1 : fail(std::string(ogg_not_written));
}

int convert_janis_px_sounds(platform::ui& ui, const command_args& args, std::string_view mode, int skip) {
  const bool ogg = ui.message_box(ogg_question, caption_plain, platform::mb_yesno | platform::mb_iconinformation) ==
                   platform::id_yes;
  ensure_folder(args.output);
  member_output out(args.output, 0);
  auto convert = [&](const fs::path& px) {
    std::string why;
    if (convert_janis_px_file(wav_beside(args.output, px), px, ui, ogg, px_rate_text, skip, &why)) return true;
    note_failure(out, px.filename().string(), why);
    return false;
  };
  // A mode without data is kept apart from a real text; it matches neither keyword and ends at the
  // note about the unknown mode.
  if (mode.data() != nullptr && mode == px_file_keyword) {
    if (!platform::file_exists(args.input)) {
      log_note(args.input.string(), text_no_file);
      return 0;
    }
    return convert(args.input) ? 1 : 0;
  }
  if (mode.data() != nullptr && mode == px_folder_keyword) {
    const auto files = listed_files(args.input, "*.px");
    if (files.empty()) {
      log_note(args.input.string(), "*.px のファイルがありません");
      return 0;
    }
    bool all = true;
    // convert(px) stands before `&& all` on purpose: the other way round, the first failure would
    // short-circuit the expression and the remaining files would not be converted.
    for (const fs::path& px : files) all = convert(px) && all;
    return all ? 1 : 0;
  }
  log_note("px の変換方式 \"" + std::string(mode) + "\" は \"JMW\" でも \"JMWF\" でもありません");
  return 0;
}

int convert_triangle_heart3_px(platform::ui&, const command_args& args, int first, int last, int titles) {
  return convert_track_set(track_set::first, args.output, args.input, first, last, titles);
}

int convert_lyrical_omochabako_px(platform::ui&, const command_args& args, int first, int last, int titles) {
  return convert_track_set(track_set::second, args.output, args.input, first, last, titles);
}

int convert_xpcm_file(const fs::path& input, const fs::path& output, std::string* why) {
  std::string reason;
  const auto source = read_source(input, xpcm_head_size, reason);
  if (source) {
    const sound_plan plan = plan_xpcm_sound(source->head, source->size);
    // The plan's range is the data after the head, and the stored field counts 44 more, so 1000
    // data bytes are compared as 1044. A refused plan carries no difference and logs nothing here.
    if (const std::string differs =
            stored_size_in_words(plan, "大きさの欄", std::uint64_t{plan.data_end - plan.data_start} + 44,
                                 "ヘッダーには続くデータの大きさを書きました");
        !differs.empty())
      log_note(input.string(), differs);
    reason = write_planned(input, output, plan);
  }
  // An empty reason means success: read_source sets it on failure and write_planned returns it
  // empty only when the file was written.
  if (reason.empty()) return 1;
  if (why) *why = std::move(reason);
  return 0;
}

int convert_circus_xpcm(platform::ui&, const command_args& args, std::string_view mode) {
  ensure_folder(args.output);
  member_output out(args.output, 0);
  auto convert = [&](const fs::path& pcm) {
    std::string why;
    if (convert_xpcm_file(pcm, wav_beside(args.output, pcm), &why)) return true;
    note_failure(out, pcm.filename().string(), why);
    return false;
  };
  if (mode.data() != nullptr && mode == xpcm_file_keyword) {
    if (!platform::file_exists(args.input)) {
      progress_line("File Not Found!");
      return 0;
    }
    return convert(args.input) ? 1 : 0;
  }
  if (mode.data() != nullptr && mode == xpcm_folder_keyword) {
    const auto files = listed_files(args.input, "*.pcm");
    if (files.empty()) {
      log_note(args.input.string(), "*.pcm のファイルがありません");
      return 0;
    }
    // A failed file does not stop the loop. The two closing lines show files found and files
    // written, and the result is 1 only when these are equal.
    std::size_t written = 0;
    for (const fs::path& pcm : files) {
      progress_line(pcm.string() + "->" + wav_beside(args.output, pcm).string() + "     ");
      written += convert(pcm) ? 1 : 0;
    }
    progress_line("FindFile To PCM :" + std::to_string(files.size()));
    progress_line("Decode To WAV   :" + std::to_string(written));
    return written == files.size() ? 1 : 0;
  }
  log_note("XPCM の変換方式 \"" + std::string(mode) + "\" は \"PCM\" でも \"PCMF\" でもありません");
  return 0;
}

int convert_kyoshoden_yav(platform::ui&, const command_args& args) {
  if (!platform::file_exists(args.input)) {
    log_note(args.input.string(), text_no_file);
    return 0;
  }
  member_output out(args.output, 0);
  std::string why, differs;
  const auto source = read_source(args.input, yav_head_size, why);
  if (source) {
    const sound_plan plan = plan_yav_sound(source->head, source->size);
    // The expected length is counted from the end of the head, not from data_start, because the
    // copied range also holds the 4 bytes of the length field itself.
    differs = stored_size_in_words(plan, "データ長の欄", std::uint64_t{plan.data_end} - yav_head_size,
                                   "欄の値をそのまま書き出しました");
    const fs::path wav = wav_beside(args.output, args.input);
    make_member_folders(wav);
    why = write_planned(args.input, wav, plan);
  }
  // The size difference is recorded only for a sound that was written; after a failure just the
  // reason for the failure is reported.
  if (why.empty()) {
    // The file's own length field went into the WAVE as it is: the run names the sound among its notes.
    if (!differs.empty()) record_note(args.input.filename().string() + ": " + differs);
    return 1;
  }
  note_failure(out, args.input.filename().string(), why);
  return 0;
}

int convert_nemureru_mori_str(platform::ui&, const command_args& args) {
  // Only read here: the folder may be on a CD.
  find_table table;
  const int found = find_files_in_tree(args.input, nullptr, "*.str", &table);
  // These two results leave nothing to convert, so the run ends here. After a failed deeper search
  // the files gathered so far are still converted.
  if (found == find_first_search_failed || found == find_no_table) {
    log_note(args.input.string(), "*.str のファイルがないか、フォルダの中を読めません");
    return 0;
  }
  if (found == find_deeper_search_failed)
    log_note(args.input.string(), "*.str という名前のフォルダに *.str のファイルがないため、そこで一覧を止めました");
  fs::path base = args.input;
  // A folder given as "/cd/voice/" has an empty last part; dropping it gives "/cd/voice", the form
  // in which the parent folders of the files are compared with it.
  if (!base.has_filename()) base = base.parent_path();
  member_output out(args.output, 0);
  std::size_t files = 0;
  // One bad file does not end the loop; its reason is passed to note_failure and the next file
  // follows.
  for (const fs::path& str : table) {
    // The table can hold entries that are not regular files, so only those counted below decide
    // whether anything was found.
    if (!platform::file_exists(str)) continue;
    ++files;
    fs::path where = str.parent_path().lexically_relative(base);
    // A file directly in the input folder has the relative folder "."; clearing it makes the name
    // shown "a.str" rather than "./a.str".
    if (where == ".") where.clear();
    const std::string shown = (where / str.filename()).string();
    const fs::path wav = wav_beside(args.output / where, str);
    make_member_folders(wav);
    std::string why;
    const auto source = read_source(str, 0, why);
    // When the file could not be read, `why` keeps the reader's reason; otherwise the result of
    // the write replaces it, and empty means written.
    if (source) why = write_planned(str, wav, plan_str_sound(source->size));
    if (!why.empty()) note_failure(out, shown, why);
  }
  if (files == 0) {
    log_note(args.input.string(), "*.str のファイルがありません");
    return 0;
  }
  return out.has_problems() ? 0 : 1;
}

}  // namespace qm
