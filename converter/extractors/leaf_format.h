// Layouts of うたわれるもの's data: the ".a" package, the image part header
// and the records of sys.a. The readers and the test writers share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::leaf {

// ---- ".a" package: magic, count, 32-byte entries, then the members ----
inline constexpr std::uint16_t package_magic = 0xAF1E;
inline constexpr std::size_t package_index_at = 4;
inline constexpr std::size_t package_entry_size = 32;
inline constexpr std::size_t package_name_width = 24;  // then size, offset
// The package's members are read from a base fixed per package, whatever its count says.
inline constexpr std::size_t package_nominal_base(std::size_t count) { return package_index_at + 32 * count; }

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

// ---- se.a member: 18-byte header, then PCM ----
inline constexpr std::size_t se_header_size = 18;
inline constexpr std::size_t se_channels_at = 0;
inline constexpr std::size_t se_block_align_at = 1;
inline constexpr std::size_t se_rate_at = 2;  // 16-bit
inline constexpr std::size_t se_bits_at = 4;
inline constexpr std::size_t se_byte_rate_at = 6;
inline constexpr std::size_t se_data_length_at = 10;

// ---- sys.a's character records ----
inline constexpr std::uint64_t status_records_at = 24'654'534;
inline constexpr std::uint64_t status_records_end = 24'655'824;
inline constexpr std::size_t status_record_size = 86;
inline constexpr std::size_t status_record_count = 15;
inline constexpr std::size_t status_name_width = 32;
static_assert(status_records_end - status_records_at == status_record_size * status_record_count);

}  // namespace qm::leaf
