// Game images that are ordinary BMP or PNG files with a damaged or disguised
// head: XChange BBM (and the same compressed, ZBM), Campus GGF, リトルMyメイド
// BMP and light / Magistr Temple MGF. Each is written with its head restored
// and the rest copied unchanged.
#pragma once

#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

// The folder converters: every file of their extension ("bbm", "zbm", "ggf",
// "bmp") in the input folder becomes "<base>.bmp" in the output folder. True
// when files were found and all were written; false for a wrong keyword or
// when none was found (quietly, the reason on standard error), and after a box
// listing the files that were not written.
bool convert_xchange_bbm(platform::ui& ui, const command_args& args, std::string_view keyword);
bool convert_xchange_lz_bbm(platform::ui& ui, const command_args& args, std::string_view keyword);
bool convert_campus_ggf(platform::ui& ui, const command_args& args, std::string_view keyword);
// Refuses (box, false, nothing touched) an output folder that is the input folder.
bool restore_little_my_maid_bmp(platform::ui& ui, const command_args& args, std::string_view keyword);

// A ZBM file's bytes as the BMP they hide: expanded, head restored. Empty when
// the data is damaged or shorter than a BMP head.
std::vector<std::uint8_t> restore_zbm(std::span<const std::uint8_t> file);

// Every regular file below `folder`, level by level, each folder's entries in
// name order; folder links are not followed and unreadable folders are passed
// over. False when the folder itself cannot be listed.
bool list_files_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files);

// Where an MGF file's PNG goes: the output folder, then the file's folder as an
// absolute, lexically normal path without its leading "/", then "<base>.png".
std::filesystem::path mgf_output_path(const std::filesystem::path& output, const std::filesystem::path& mgf);

// Every ".mgf" of the tree (any case) into a PNG under the output folder at
// its mirror path; with the mode "BMP" (any case) on into a BMP, the PNG
// removed. 1 when all were written; 0 after a box (also "データが見つかりませんでした"
// for a tree without any).
int convert_light_mgf_tree(platform::ui& ui, const command_args& args, std::string_view mode);

}  // namespace qm
