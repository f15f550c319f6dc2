// The compression certificate: 257 key bytes with no header, written by the
// converter and read by the compressor, which refuses to expand without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

inline constexpr std::size_t compression_certificate_size = 257;
using compression_certificate = std::array<std::uint8_t, compression_certificate_size>;

}  // namespace common
