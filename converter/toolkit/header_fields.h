// Integers turned into the bytes of header fields, and integers read out of memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

// Modes of int_to_header_bytes.
constexpr unsigned header_le_trimmed = 4;  // little-endian, zero low bytes dropped
constexpr unsigned header_be = 8;          // big-endian; wins when both are given

// Four bytes for a header field (all zero for any other mode). In the trimmed mode the
// caller writes the dropped zero bytes itself first.
std::array<std::uint8_t, 4> int_to_header_bytes(std::uint32_t value, unsigned mode);

// Writes the four bytes of int_to_header_bytes and four zero bytes into the first 8 bytes of
// `dest` (which must hold 8; std::out_of_range when not); returns `dest`.
std::span<std::uint8_t> copy_header_bytes(std::span<std::uint8_t> dest, std::uint32_t value, unsigned mode);

inline std::uint32_t read_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void store_le16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) {
  store_le16(p, v & 0xFFFF);
  store_le16(p + 2, v >> 16);
}
inline std::uint8_t read_u8(const std::uint8_t* p) { return *p; }
inline std::uint32_t read_be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

}  // namespace qm
