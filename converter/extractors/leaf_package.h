// うたわれるもの: its ".a" packages (pictures through the Leaf image codec or
// written as BMP from raw pixels, sounds given a WAVE header), the opening
// movies, a palette brightener for 8-bit BMPs and the character-status editor
// that rewrites the game's own sys.a.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// How a package keyword treats its members.
enum class leaf_handling {
  images,  // through the image codec, else as stored
  map,     // ".fmp" as stored; "LeafAquaPlus" through the codec; else BMP from 8-bit data
  events,  // "falc0m" through the codec; else BMP from 8-bit or 32-bit data
  sounds,  // WAVE
  movies,  // no index: the two opening movies copied whole
};

struct leaf_package_layout {
  std::string_view keyword;
  std::string_view file_name;  // named in the missing-file box
  std::uint32_t data_base;     // members are read from here whatever the count says
  std::uint16_t fixed_count;   // entries read whatever the header says; 0: the header's count
  bool magic_tested;
  leaf_handling handling;
};

// The layout of a keyword ("uta_ch" ...); null for an unknown one.
const leaf_package_layout* find_leaf_package(std::string_view keyword);

struct leaf_package_index {
  std::uint16_t magic = 0;
  std::uint16_t count = 0;
  std::vector<indexed_member> members;  // [base + offset, base + offset + size), names as stored
  bool cut = false;                     // the file ended inside the entries
};
// The header and the first `entries` entries (those the file holds); throws format_error when
// the file cannot hold the 4-byte header.
leaf_package_index read_leaf_package_index(byte_reader r, std::size_t entries, std::uint64_t data_base);

// The file name a member is written under: "px" at the end becomes "BMP" (images, map), the
// last two bytes become "BMP" (events); nullopt for an events name under two bytes.
std::optional<std::string> leaf_member_file_name(leaf_handling handling, std::string_view entry_name);

// Raw pictures of map.a and egbg.a: w and h at 0 and 4, the pixels from byte 32.
enum class leaf_raw_form { indexed8, pixels32 };
// True when the member holds a whole raw picture whose BMP fits the 32-bit sizes.
bool leaf_raw_bmp_fits(std::span<const std::uint8_t> member, leaf_raw_form form);
// The 54-byte header and rows of such a picture (the caller has checked it fits).
bool write_leaf_raw_bmp(std::FILE* file, std::span<const std::uint8_t> member, leaf_raw_form form);
// The rows of a w x h picture from the last to the first, 3 bytes a pixel, padded to 4:
// from a 1024-byte palette and index bytes, or from 32-bit pixels.
bool append_palette_pixels_flipped(std::FILE* file, std::span<const std::uint8_t> data, std::uint32_t width,
                                   std::uint32_t height);
bool append_pixels_flipped(std::FILE* file, std::span<const std::uint8_t> data, std::uint32_t width,
                           std::uint32_t height);

// The 44-byte WAVE header of an se.a member (at least 18 bytes) for `data_size` bytes of samples.
std::array<std::uint8_t, 44> leaf_sound_header(std::span<const std::uint8_t> member, std::uint64_t data_size);

// The eight package commands, one keyword each; the output folder comes as picked, without
// a "/" added. Nonzero when done.
int extract_leaf_package(platform::ui& ui, const command_args& args, std::string_view keyword);

// ---- Game-data tools ----

// The brightening curve of the palette tool.
std::uint8_t leaf_palette_curve(std::uint8_t b);
// A copy of an 8-bit BMP whose 1024 palette bytes went through the curve. 1 done, 0 refused.
int optimize_bitmap_palette(platform::ui& ui, const command_args& args);

// The fifteen character records as they go into sys.a (1,290 bytes).
std::vector<std::uint8_t> leaf_status_records();
// Rewrites the records in the game folder's sys.a: 0 done, -98 cancelled, -3 the new file
// cannot be written, -4 sys.a cannot be read, -9 no sys.a (or not the game's).
int edit_leaf_character_status(platform::ui& owner, const command_args& args);

}  // namespace qm
