// Layout of うたわれるもの's image parts (the members of the ".a" packages),
// shared by the decoder, the package reader that marks decodable members, and
// the test writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::leaf_image_format {

// ---- Image part header (32 bytes; in a container the width is the part count) ----
inline constexpr std::size_t part_header_size = 32;
inline constexpr std::size_t part_width_at = 0;
inline constexpr std::size_t part_height_at = 4;
inline constexpr std::size_t part_x_at = 8;
inline constexpr std::size_t part_y_at = 12;
inline constexpr std::size_t part_kind_at = 16;
inline constexpr std::size_t part_depth_at = 18;
inline constexpr std::size_t part_tag_at = 20;  // free bytes; map.a marks decodable members here
inline constexpr std::string_view aqua_plus_tag = "LeafAquaPlus";
inline constexpr std::size_t palette_bytes = 1024;

inline constexpr std::uint16_t kind_plain = 1;
inline constexpr std::uint16_t kind_runs = 4;
inline constexpr std::uint16_t kind_palette_image = 7;
inline constexpr std::uint16_t kind_palette = 0;
inline constexpr std::uint16_t kind_bit_indexed_runs = 0x04;
inline constexpr std::uint16_t kind_bit_layered = 0x40;
inline constexpr std::uint16_t kind_bit_tiled = 0x80;
inline constexpr std::uint16_t depth_indexed_runs = 9;

inline constexpr std::uint32_t run_end = 0xFFFFFFFF;
inline constexpr std::uint32_t run_marker = 0xFFFFFFFE;
inline constexpr std::uint32_t band_width = 4096;  // a tiled image starts a new band at this x
inline constexpr std::uint32_t indexed_runs_max_width = 999;

}  // namespace qm::leaf_image_format
