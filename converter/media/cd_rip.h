// Audio CD tracks ripped into 44,100 Hz 16-bit stereo WAVE files (and, for the
// menu's CD-DA command, optionally on into Ogg Vorbis).
#pragma once

#include "platform/ui.h"

#include <filesystem>
#include <string>

namespace qm {

inline constexpr std::string_view text_cd_not_found = "CD未検出です";
inline constexpr std::string_view text_not_music = "指定のデータは音楽データではありません";
inline constexpr std::string_view text_cd_unsupported = "CD-ROMには対応してません";

// "Track02.wav", "Track02.ogg".
std::string cd_track_file_name(int track, std::string_view extension);

// Rips `track` of CD-ROM device `device_number` (1-based, in listing order)
// into the WAVE file `output`, written whole under a temporary name and then
// renamed over any older file. 1 when the whole track was written; 0 after a
// box (no device, not audio), a failed write (an older file intact) or a read
// error that cut the track short (its file keeps the sectors read, with a
// matching header, and the run lists it).
int rip_cd_track(const std::filesystem::path& output, int track, platform::ui& owner, int device_number);

// rip_cd_track on the first CD-ROM device.
int rip_cd_track_to_wav(int ignored, const std::filesystem::path& output, int track, platform::ui& owner);

// Every audio track of the disc as `folder`/TrackNN.wav, or with `ogg` set as
// TrackNN.ogg (each WAVE removed once its conversion succeeded). 1 when every
// track was written; 0 when the disc has no audio track or any track failed.
int rip_cd_to_wav_files(int ogg, const std::filesystem::path& folder, platform::ui& owner, int device_number);

}  // namespace qm
