/*
 * Packs the pixels into zeroed rows first, then writes headers, masks and palette in front, with
 * sizes taken from those rows. Width, height and depth reach the header as given, even where the
 * pixel code clamps or passes over them.
 */
#include "tests/support/shared/bmp_writer.h"

#include <cstdlib>

#include "tests/support/shared/byte_writer.h"

namespace test_support {

std::uint32_t bmp_row_bytes(int bits, std::int32_t width) {
  // Rounds the bits up to whole words: 24 bits by 3 pixels is 72, which makes 3 words or 12 bytes,
  // 3 of them padding.
  return (static_cast<std::uint32_t>(bits) * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
}

std::vector<std::uint8_t> make_bmp(const bmp_fields& f, const std::vector<std::uint32_t>& values) {
  const std::int32_t w = f.width > 0 ? f.width : 0;
  // INT32_MIN has no positive counterpart, so abs would overflow; it gets no rows.
  const std::int32_t h = f.height == INT32_MIN ? 0 : std::abs(f.height);
  const std::uint32_t row_bytes = bmp_row_bytes(f.bits, w);
  std::vector<std::uint8_t> rows(std::size_t{row_bytes} * h);
  // Depths the format does not have (a bad-header test's 3 or 0) leave the rows zero.
  const bool packable = f.bits == 1 || f.bits == 2 || f.bits == 4 || f.bits % 8 == 0;
  for (std::int32_t y = 0; y < h && f.bits && packable; ++y) {
    std::uint8_t* row = rows.data() + std::size_t{row_bytes} * (f.height < 0 ? y : h - 1 - y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i = std::size_t{static_cast<std::uint32_t>(y)} * w + x;
      const std::uint32_t v = i < values.size() ? values[i] : 0;
      if (f.bits <= 8) {
        const std::uint32_t bit = static_cast<std::uint32_t>(x) * f.bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        row[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << f.bits) - 1)) << (8 - f.bits - bit % 8));
      } else {
        for (int b = 0; b < f.bits / 8; ++b)
          row[std::size_t{static_cast<std::uint32_t>(x)} * (f.bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }

  const bool masks_inside = f.masks && f.header_size >= 52;
  const std::uint32_t extra = f.header_size > 40 ? f.header_size - 40 : 0;
  // A 40-byte header with masks puts the palette at 14 + 40 + 12 = 66; a 108-byte one holds them
  // in its 68 extra bytes, giving 122.
  const std::uint32_t offset =
      14 + 40 + extra + (f.masks && !masks_inside ? 12 : 0) + 4 * static_cast<std::uint32_t>(f.palette.size());
  byte_writer out;
  out.text(f.signature).le32(offset + static_cast<std::uint32_t>(rows.size())).le32(0).le32(offset);
  out.le32(f.header_size)
      .le32(static_cast<std::uint32_t>(f.width))
      .le32(static_cast<std::uint32_t>(f.height))
      .le16(f.planes)
      .le16(f.bits)
      .le32(f.compression)
      .le32(static_cast<std::uint32_t>(rows.size()))
      .le32(2835)
      .le32(2835)
      .le32(static_cast<std::uint32_t>(f.colours_used))
      .le32(static_cast<std::uint32_t>(f.colours_important));
  if (masks_inside) {
    for (std::uint32_t m : *f.masks) out.le32(m);
    // Cannot wrap below zero, since masks_inside means at least 12 extra bytes.
    out.fill(extra - 12);
  } else {
    out.fill(extra);
    if (f.masks)
      for (std::uint32_t m : *f.masks) out.le32(m);
  }
  for (std::uint32_t c : f.palette) out.le32(c & 0xFFFFFF);
  out.bytes(rows);
  return out.take();
}

}  // namespace test_support
