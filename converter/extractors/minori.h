// minori's byte-negated archives: the fourteen ".pak" archives of wind and そよかぜ
// のおくりもの (index size and entry count fixed per archive, not stored) and the
// ".paz" of はるのあしおと. Members come out un-negated; images can become BMP
// files and Ogg Vorbis sounds WAVE files.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/extractors/minori_format.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

// ---- Index readers --------------------------------------------------------------

// The first `index_bytes` of the archive, un-negated; zeros where the file is shorter.
std::vector<std::uint8_t> minori_pak_index_block(std::span<const std::uint8_t> archive, std::uint32_t index_bytes);
// The ".pak" entry at the reader's position in the un-negated block; leaves the reader
// at the next entry. Member ranges are archive positions. Throws format_error for an
// entry that does not fit the block, or an empty one.
indexed_member read_minori_pak_entry(byte_reader& block);
// All the layout's entries of an un-negated block.
std::vector<indexed_member> read_minori_pak_index(std::span<const std::uint8_t> block,
                                                  minori_format::pak_layout layout);

// ".paz": the negated count and entries, read from the archive as stored.
std::vector<indexed_member> read_minori_paz_index(byte_reader archive);

// ---- Workers ------------------------------------------------------------------------
// 1 done, 0 failed. An image archive's flag 1 turns its PNG members into BMP files.

enum class minori_after { none, png_to_bmp, ogg_stereo, ogg_mono };
struct minori_pak_kind {
  minori_format::pak_layout layout;
  minori_after after;
};
// The one ".pak" routine: `convert` applies the kind's conversion (image kinds only
// when their BMP flag is set).
int extract_minori_pak(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output,
                       const minori_pak_kind& kind, bool convert);

int extract_wind_bg_cg_pak(platform::ui& ui, const command_args& args, int flag);
int extract_wind_chara_cg_pak(platform::ui& ui, const command_args& args, int flag);
int extract_wind_sys_pak(platform::ui& ui, const command_args& args, int flag);
int extract_wind_script_pak(platform::ui& ui, const command_args& args);
int extract_wind_bgm_pak(platform::ui& ui, const command_args& args);
int extract_wind_se_pak(platform::ui& ui, const command_args& args);
int extract_wind_voice_pak(platform::ui& ui, const command_args& args);
int extract_soyokaze_bg_cg_pak(platform::ui& ui, const command_args& args, int flag);
int extract_soyokaze_chara_cg_pak(platform::ui& ui, const command_args& args, int flag);
int extract_soyokaze_sys_pak(platform::ui& ui, const command_args& args, int flag);
int extract_soyokaze_script_pak(platform::ui& ui, const command_args& args);
int extract_soyokaze_bgm_pak(platform::ui& ui, const command_args& args);
int extract_soyokaze_se_pak(platform::ui& ui, const command_args& args);
int extract_soyokaze_voice_pak(platform::ui& ui, const command_args& args);

int extract_minori_paz(platform::ui& ui, const command_args& args);

}  // namespace qm
