// Layout of the CAPF voice archive and of the WPD voices inside it, shared by
// the reader and the test writers. Numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::capf_archive_format {

// The archive.
namespace archive {

inline constexpr std::string_view magic = "CAPF";  // compared without regard to case
inline constexpr std::size_t count_at = 12;
inline constexpr std::size_t entries_at = 32;
// Entry: data offset (from the archive's start), data size, name.
inline constexpr std::size_t entry_size = 40;
inline constexpr std::size_t name_width = 32;

}  // namespace archive

// A WPD voice, the archive's member.
namespace wpd {

inline constexpr std::string_view magic = " DPW";
inline constexpr std::size_t version_at = 4;  // 1
inline constexpr std::uint32_t version = 1;
inline constexpr std::size_t kind_at = 8;  // 2
inline constexpr std::uint32_t kind = 2;
inline constexpr std::size_t data_length_at = 24;  // bytes of 16-bit samples
// Four stream offsets, each counted from streams_base: operations, nibbles, bytes, words.
inline constexpr std::size_t streams_base = 68;
inline constexpr std::size_t header_size = 84;

inline constexpr std::uint32_t sample_rate = 22050;

// Operation codes (3 bits each).
enum op : std::uint8_t {
  word_literal = 0,
  add_nibble = 1,
  sub_nibble = 2,
  add_byte = 3,
  sub_byte = 4,
  add_12bit = 5,
  sub_12bit = 6,
  repeat = 7,
};

}  // namespace wpd

}  // namespace qm::capf_archive_format
