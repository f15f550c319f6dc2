/*
 * Fills a PCM header in memory, each field at its fixed offset, deriving the rates the caller left
 * at 0.
 */
#include "common/wave_header.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstring>

namespace common {

wave_header_bytes make_wave_header(const wave_format& f, std::uint64_t data_size) {
  // Clamped before narrowing: a size of 0x100000000 would otherwise become 0, and the addition of
  // 36 below could wrap.
  const auto data = static_cast<std::uint32_t>(std::min(data_size, wave_max_data_size));
  const std::uint32_t frame_bytes = std::uint32_t{f.channels} * f.bits_per_sample / 8;
  // With the default format a frame is 2 x 16 / 8 = 4 bytes, giving 176400.
  const std::uint32_t byte_rate = f.byte_rate ? f.byte_rate : f.sample_rate * frame_bytes;
  const auto block_align = static_cast<std::uint16_t>(f.block_align ? f.block_align : frame_bytes);

  wave_header_bytes h{};
  std::memcpy(&h[0], "RIFF", 4);
  store_le32(&h[4], data + 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  store_le32(&h[16], 16);
  store_le16(&h[20], 1);
  store_le16(&h[22], f.channels);
  store_le32(&h[24], f.sample_rate);
  store_le32(&h[28], byte_rate);
  store_le16(&h[32], block_align);
  store_le16(&h[34], f.bits_per_sample);
  std::memcpy(&h[36], "data", 4);
  store_le32(&h[40], data);
  return h;
}

}  // namespace common
