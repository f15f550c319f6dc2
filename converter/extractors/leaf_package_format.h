// Layouts of うたわれるもの's data: the ".a" package, the se.a sound header and
// the records of sys.a. The readers and the test writers share them; the image
// part header is in leaf_image_format.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::leaf_package_format {

// ---- ".a" package: magic, count, 32-byte entries, then the members ----
inline constexpr std::uint16_t package_magic = 0xAF1E;
inline constexpr std::size_t package_index_at = 4;
inline constexpr std::size_t package_entry_size = 32;
inline constexpr std::size_t package_name_width = 24;  // then size, offset
// The package's members are read from a base fixed per package, whatever its count says.
inline constexpr std::size_t package_nominal_base(std::size_t count) { return package_index_at + 32 * count; }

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

}  // namespace qm::leaf_package_format
