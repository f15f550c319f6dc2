// ぱれっと's "FilePack" and "LIB" (LibPack) archives and light's "LIB" archive:
// members with their PNG heads restored, music named by song title, sounds
// decoded to WAVE or encoded to Ogg Vorbis as the command asks.
//
// The readers take the archive's bytes and return its members; they throw
// wrong_magic, too_many_members or (for an index that does not fit the file)
// format_error. The workers wrap them with the system's boxes (nonzero = done).
#pragma once

#include "converter/extractors/filepack_archives_format.h"
#include "converter/extractors/index_errors.h"
#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ---- Readers ------------------------------------------------------------------

std::vector<indexed_member> read_filepack_index(byte_reader r);
std::vector<indexed_member> read_lib_index(byte_reader r, const filepack_archives_format::lib_layout& layout);

// The song titles (UTF-8): FilePack by track number 1 to 26 (any other number
// gives the last entry's title), LibPack by entry 0 to 34.
std::string_view filepack_song_title(int track);
std::span<const std::string_view> libpack_song_titles();

// The track number of a FilePack music member: the leading digits of the two
// characters before its four-character extension (0 when there are none).
int filepack_track_number(std::string_view cp932_name);

// ---- Workers ------------------------------------------------------------------

// Commands 155 CG, 156 SE/VOICE, 157 BGM with song titles, 158 BGM.
int extract_palette_filepack(platform::ui& owner, const command_args& args);
// Commands 40190 to 40197.
int extract_palette_libpack(platform::ui& owner, const command_args& args);
int extract_light_lib_archive(platform::ui& owner, const command_args& args);

// The error log FilePack writes into the current folder.
inline constexpr std::string_view filepack_error_log = "QuillmarchErrLog.asd";

}  // namespace qm
