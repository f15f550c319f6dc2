// Integers turned into the bytes of header fields (the plain readers and writers of
// either byte order are in common/byte_order.h).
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

}  // namespace qm
