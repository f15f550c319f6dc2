// Ogg Vorbis to 16-bit PCM WAVE and back. An input given by path is opened as
// named (a file the user picked); one given open comes from written_input
// (staged_output.h) when the run wrote it.
#pragma once

#include "converter/toolkit/staged_output.h"
#include "platform/ui.h"

#include <filesystem>

namespace qm {

// Whether a decoder removes its Ogg input once the WAVE file is complete.
// The extractors set it for their own temporary pieces; the menu commands
// keep the file the user picked.
enum class delete_input : bool { no = false, yes = true };
// Whether a decoder asks before replacing an existing output. The extractors replace
// a file their own run wrote as one member replaces another of its name.
enum class ask_to_replace : bool { no = false, yes = true };

// Decodes every chained logical stream of `input` into one WAVE file. The
// header carries the stream's own channel count; `channels` is the count the
// caller expects (a difference is logged). Asks before replacing an existing
// output and reports failures in boxes. 1 when the WAVE file was written, else 0
// (and no output is left behind).
int convert_ogg_to_wav(platform::ui& ui, conversion_input input, const std::filesystem::path& output, int channels,
                       delete_input after = delete_input::no, ask_to_replace ask = ask_to_replace::yes);
int convert_ogg_to_wav(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                       int channels, delete_input after = delete_input::no, ask_to_replace ask = ask_to_replace::yes);

// The same without any question or box: an existing output is replaced.
int convert_ogg_to_wav_quiet(conversion_input input, const std::filesystem::path& output, int channels,
                             delete_input after = delete_input::no);
int convert_ogg_to_wav_quiet(const std::filesystem::path& input, const std::filesystem::path& output, int channels,
                             delete_input after = delete_input::no);

// Encodes a 16-bit PCM WAVE file as Ogg Vorbis (VBR quality 0.5, comment
// ENCODER=QuillmarchTern) with the file's own rate and channel count. Asks
// before replacing an existing output. The input stays. 1 when written, else 0.
int convert_wav_to_ogg(platform::ui& ui, conversion_input input, const std::filesystem::path& output);
int convert_wav_to_ogg(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace qm
