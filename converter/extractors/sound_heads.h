// Raw game sounds that become WAVE files behind a written or spliced RIFF
// header: JANIS/Ivory ".px" files (alone, by folder, doubled for Ogg Vorbis,
// and two titles' numbered track sets), CIRCUS XPCM ".pcm", 巨商伝 ".yav" and
// 眠れる森のお姫さま ".str" (stored bit-inverted).
//
// The workers note each file they could not write (with why) in the run's
// record, which ends the run with one box listing them and no completion box.
#pragma once

#include "converter/toolkit/command_args.h"
#include "converter/toolkit/range_copy.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What one raw sound file becomes: `header`, then its bytes [data_start,
// data_end) written through `transform`. Made from the file's first bytes and
// its size alone.
struct sound_plan {
  enum refusal_t {
    none,
    too_short,  // shorter than its own head
    too_large,  // a size of the WAVE file would pass 32 bits
  } refusal = none;
  std::vector<std::uint8_t> header;
  std::uint32_t data_start = 0, data_end = 0;
  range_transform transform;
  // The size the file itself stores (XPCM's V at 4..7, the ".yav" data length)
  // when it disagrees with the bytes that follow.
  std::optional<std::uint32_t> stored_size_differs;
};

// ".px" of `size` bytes: the standard header at 22,050 Hz and the file from
// byte 44; doubled, at 44,100 Hz with every 4-byte frame written twice.
sound_plan plan_px_sound(std::uint64_t size, bool doubled);
// XPCM: "RIFF", 36 + D, "WAVEfmt ", 0x10, head[9..28), "data", D, then the
// file from byte 28 (D = size - 28). `head` holds the file's first bytes.
sound_plan plan_xpcm_sound(std::span<const std::uint8_t> head, std::uint64_t size);
// ".yav": "RIFF", size + 10, "WAVEfmt ", 0x10, head[1..20), "data", then the
// file from byte 22 (its stored data length first).
sound_plan plan_yav_sound(std::span<const std::uint8_t> head, std::uint64_t size);
// ".str": the standard mono header and the file from byte 32, every byte XOR 0xFF.
sound_plan plan_str_sound(std::uint64_t size);

// The song title of track `track` (1 to 37) of the two track sets; empty outside.
std::string_view px_track_title(int track);

// Commands 40128 ("JMW": one file) and 40129 ("JMWF": a folder's "*.px"). Asks
// whether to encode to Ogg Vorbis first. 1 when every file was written; 0 for a
// wrong mode, a missing input or none found (quietly, the reason on standard
// error), and when a file was not written.
int convert_janis_px_sounds(platform::ui& ui, const command_args& args, std::string_view mode, int skip);

// One ".px" into the WAVE file `wav`, or with `ogg` into "<wav less its last
// three characters>ogg" (the doubled WAVE made under a temporary name and
// removed). A rate text other than "22050Hz → 44100Hz" does nothing and gives
// 0. `skip` set: nothing done, 1. 1 when written; else 0 and, when asked, why
// not in the user's words.
int convert_janis_px_file(const std::filesystem::path& wav, const std::filesystem::path& px, platform::ui& ui, bool ogg,
                          std::string_view rate_text, int skip, std::string* why = nullptr);

// The track sets: tracks first..last (a first of 0 is 1) of the input folder
// into the output folder, named "TH-01.wav" and on or by song title. Stops at
// the first track that is missing, short or cannot be written, keeping the
// tracks before it; 1 when all were written, else 0.
int convert_triangle_heart3_px(platform::ui& ui, const command_args& args, int first, int last, int titles);
int convert_lyrical_omochabako_px(platform::ui& ui, const command_args& args, int first, int last, int titles);

// Commands 40037 to 40040 ("PCM": one file) and 40107 to 40110 ("PCMF": a
// folder's "*.pcm"). Results as convert_janis_px_sounds.
int convert_circus_xpcm(platform::ui& ui, const command_args& args, std::string_view mode);
// One XPCM file into `output`: 1 when written; else 0 and, when asked, why not.
int convert_xpcm_file(const std::filesystem::path& input, const std::filesystem::path& output,
                      std::string* why = nullptr);

// Command 40230: one ".yav" into "<base>.wav". 1 when written, else 0.
int convert_kyoshoden_yav(platform::ui& ui, const command_args& args);

// Command 191: every ".str" found in the input folder (and in its subfolders
// named "*.str") into "<base>.wav" at the same place below the output folder.
// Nothing is written into the input folder. 1 when all were written; 0 when the
// folder does not list or holds none (quietly), and when a file was not written.
int convert_nemureru_mori_str(platform::ui& ui, const command_args& args);

}  // namespace qm
