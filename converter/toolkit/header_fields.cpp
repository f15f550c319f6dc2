/*
 * Encodes an integer into four header bytes by mode, and can pad them to an eight-byte field.
 */
#include "converter/toolkit/header_fields.h"

#include "common/byte_order.h"

#include <algorithm>
#include <stdexcept>

namespace qm {

std::array<std::uint8_t, 4> int_to_header_bytes(std::uint32_t v, unsigned mode) {
  std::array<std::uint8_t, 4> r{};
  if (mode & header_be) {
    common::store_be32(r.data(), v);
  } else if (mode & header_le_trimmed) {
    while (v != 0 && (v & 0xFF) == 0) v >>= 8;
    // 0x00120000 has become 0x12 here and is stored as 12 00 00 00; zero stays zero.
    common::store_le32(r.data(), v);
  }
  return r;
}

std::span<std::uint8_t> copy_header_bytes(std::span<std::uint8_t> dest, std::uint32_t value, unsigned mode) {
  // Checked before any write, so a throw leaves `dest` unchanged.
  if (dest.size() < 8) throw std::out_of_range("copy_header_bytes: destination shorter than 8 bytes");
  const auto b = int_to_header_bytes(value, mode);
  std::copy(b.begin(), b.end(), dest.begin());
  std::fill(dest.begin() + 4, dest.begin() + 8, std::uint8_t{0});
  return dest;
}

}  // namespace qm
