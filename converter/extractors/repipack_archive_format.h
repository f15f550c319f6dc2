// The on-disk layouts of the RepiPack archives (three index layouts, the word
// ciphers and the byte transforms): what the reader and the tests' writers
// both need to agree on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::repipack_archive_format {

// The bytes the layout probe looks at: the longest key block and the count behind it.
inline constexpr std::size_t probe_bytes = 148;

// Layout 1: count at 0, then (name 48, absolute offset) entries from 4.
inline constexpr std::size_t plain_first = 4;
inline constexpr std::size_t plain_step = 52;
inline constexpr std::size_t plain_name = 48;
inline constexpr std::size_t plain_data_align = 2048;
// The ".pcm" that marks the layout has its dot at one of these bytes.
inline constexpr std::size_t plain_pcm_from = 4;
inline constexpr std::size_t plain_pcm_to = 47;

// Layout 2: count at 0, 12 at 4, first data offset at 8; entries (0, size, offset) of 12
// bytes from 12, their numbers nibble-swapped.
inline constexpr std::size_t swapped_first = 12;
inline constexpr std::size_t swapped_step = 12;

// Layout 3: "RepiPack", version, key-block length L, key block, count, entries from 20 + L.
inline constexpr std::string_view repipack_magic = "RepiPack";
inline constexpr std::uint32_t repipack_max_version = 2;
inline constexpr std::uint32_t key_block_min = 4;
inline constexpr std::uint32_t key_block_max = 128;
inline constexpr std::size_t repipack_step = 80;
inline constexpr std::size_t repipack_name = 64;

// The word ciphers: start values of entries and members, of the key-block probe, and the
// constants each adds to its running key.
inline constexpr std::uint32_t cipher_1_start = 0x6e0b3c91;
inline constexpr std::uint32_t cipher_2_start = 0xd4c9087e;
inline constexpr std::uint32_t cipher_1_probe = 0x5b21e9d4;
inline constexpr std::uint32_t cipher_2_probe = 0x2c7a0e83;
inline constexpr std::uint32_t cipher_1_add = 0x41e7c03d;
inline constexpr std::uint32_t cipher_2_add = 0xa2d4610c;

// The byte transforms of data mode 2.
inline constexpr std::uint8_t rotate_xor_key = 0x71;
inline constexpr std::uint8_t xor_key = 0x3d;

// Data modes of a member: through the word cipher, or through the byte transform.
inline constexpr std::uint32_t mode_words = 1;
inline constexpr std::uint32_t mode_bytes = 2;

}  // namespace qm::repipack_archive_format
