// Xuse's archives (憂ちゃんの新妻だいあり～): members without names, numbered
// after the archive's own name; sounds are Ogg Vorbis, kept or decoded to
// WAVE, and the music may be named by its song titles.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ---- Index reader ----

// CG ".aif": 32-byte entries from 0, as many as the number at 4 over 32. Names left empty.
std::vector<indexed_member> read_xuse_cg_index(byte_reader r);
// Voice, SE and music: 16-byte entries (size, offset) up to the first of size 0; the entry
// before it is not a member. Names left empty.
std::vector<indexed_member> read_xuse_sound_index(byte_reader r);

// Song titles of the music archive, by entry.
std::span<const std::string_view> xuse_music_titles();

// ---- Workers: nonzero when done ----

int extract_xuse_cg_archive(platform::ui& ui, const command_args& args);
int extract_xuse_voice_se_archive(platform::ui& ui, const command_args& args);
int extract_xuse_music_archive(platform::ui& ui, const command_args& args);

}  // namespace qm
