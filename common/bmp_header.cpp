/*
 * Packs the fields into a zeroed array at fixed little-endian offsets, so header bytes not stored
 * here stay 0.
 */
#include "common/bmp_header.h"

#include "common/byte_order.h"

namespace common {

bmp_header_bytes make_bmp_header(const bmp_header_fields& f) {
  // With 1024 table bytes and 3000 pixel bytes, pixels start at 1078 and the file size is 4078.
  const std::uint32_t offset = static_cast<std::uint32_t>(bmp_header_size) + f.table_bytes;
  bmp_header_bytes h{};
  h[0] = 'B';
  h[1] = 'M';
  store_le32(&h[2], offset + f.pixel_bytes);
  store_le32(&h[10], offset);
  store_le32(&h[14], 40);
  store_le32(&h[18], f.width);
  store_le32(&h[22], f.height);
  store_le16(&h[26], 1);
  store_le16(&h[28], f.bits_per_pixel);
  store_le32(&h[34], f.states_pixel_bytes ? f.pixel_bytes : 0);
  store_le32(&h[38], f.pixels_per_metre);
  store_le32(&h[42], f.pixels_per_metre);
  store_le32(&h[46], f.colours_used);
  return h;
}

}  // namespace common
