#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define BGR_SHUFFLE 1
#endif

#include "common/byte_order.h"
#include "runner/core/log.h"
#include "runner/core/tumult_exception.h"
#include "runner/graphics/image_loader.h"

namespace vespra {

namespace {

constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;
// From this size on the info header holds the three channel masks at bytes
// 40-51 (V4 and V5 headers); a 40-byte header is followed by them.
constexpr std::uint32_t masks_in_header_size = 52;
constexpr std::int32_t max_side = 4096;

// One colour channel of a 16, 24 or 32-bit pixel, widened to 8 bits.
struct channel {
  int shift = 0;
  int count = 0;

  static channel from_mask(std::uint32_t mask) {
    channel c;
    if (mask == 0) return {32, 0};
    while (!(mask & 1)) {
      mask >>= 1;
      ++c.shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++c.count;
    }
    return c;
  }

  std::uint32_t operator()(std::uint32_t v) const {
    if (count == 0) return 0;
    const auto bits = static_cast<std::uint32_t>((std::uint64_t{v} >> shift) & ((std::uint64_t{1} << count) - 1));
    if (count >= 8) return bits >> (count - 8);
    // Bit replication: a 5-bit c becomes (c << 3) | (c >> 2), a 1-bit 1 becomes 0xFF.
    const std::uint32_t top = bits << (8 - count);
    std::uint32_t out = top;
    for (int s = count; s < 8; s += count) out |= top >> s;
    return out;
  }
};

[[noreturn]] void fail(error_code code) { throw tumult_exception(code); }

#ifdef BGR_SHUFFLE
// Four pixels a step, one byte shuffle each; every step loads 16 bytes for
// the 12 it uses.
__attribute__((target("ssse3"))) void bgr_quads(std::uint32_t* out, const std::uint8_t* p, std::int64_t quads) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  for (std::int64_t i = 0; i < quads; ++i, p += 12, out += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread));
}

bool has_byte_shuffle() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

// Blue, green, red byte triples to pixel words. The file holds `room` bytes
// from p on; no load goes past them.
void bgr_row(std::uint32_t* out, const std::uint8_t* p, std::int32_t width, std::uint64_t room) {
  std::int32_t j = 0;
#ifdef BGR_SHUFFLE
  if (has_byte_shuffle() && room >= 16) {
    const auto quads = static_cast<std::int64_t>(std::min<std::uint64_t>(width / 4, (room - 16) / 12 + 1));
    bgr_quads(out, p, quads);
    j = static_cast<std::int32_t>(quads * 4);
  }
#endif
  // One 4-byte load a pixel; the row's last pixel may have only three bytes
  // left in the file, so it is read bytewise.
  for (; j < width - 1; ++j) out[j] = common::read_le32(p + 3 * j) & 0xFFFFFFu;
  if (j < width) {
    const std::uint8_t* last = p + 3 * j;
    out[j] = std::uint32_t{last[2]} << 16 | std::uint32_t{last[1]} << 8 | last[0];
  }
}

}  // namespace

void bmp_image_loader::decode() {
  std::uint8_t head[file_header_size];
  if (!read_exact(head, sizeof head)) fail(error_io);
  if (head[0] != 'B' || head[1] != 'M') fail(error_bad_format);

  std::uint8_t info[info_header_size];
  if (!read_exact(info, sizeof info)) fail(error_io);
  const std::uint32_t header_size = common::read_le32(info);
  const auto width = static_cast<std::int32_t>(common::read_le32(info + 4));
  const auto stored_height = static_cast<std::int32_t>(common::read_le32(info + 8));
  const std::uint32_t planes = common::read_le16(info + 12);
  const std::uint32_t bits = common::read_le16(info + 14);
  const std::uint32_t compression = common::read_le32(info + 16);
  const auto colours_used = static_cast<std::int32_t>(common::read_le32(info + 32));
  const auto colours_important = static_cast<std::int32_t>(common::read_le32(info + 36));
  const bool top_down = stored_height < 0;
  if (header_size < info_header_size || width < 1 || width > max_side || stored_height == INT32_MIN ||
      stored_height == 0 || (top_down ? -stored_height : stored_height) > max_side || planes != 1 ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      (compression != 0 && compression != 3))
    fail(error_bad_format);
  const std::int32_t height = top_down ? -stored_height : stored_height;

  // Sizes from the header are checked against what the file still holds
  // before anything is read or allocated for them.
  auto left = [&] { return std::uint64_t{source_->size()} - source_->position(); };
  auto skip = [&](std::uint64_t n) {
    if (n > left()) fail(error_io);
    for (; n > 0; n -= std::min<std::uint64_t>(n, INT32_MAX))
      source_->seek(static_cast<std::int32_t>(std::min<std::uint64_t>(n, INT32_MAX)), 1);
  };

  channel red, green, blue;
  if (bits == 16) {
    red = {10, 5};
    green = {5, 5};
    blue = {0, 5};
  } else {
    red = {16, 8};
    green = {8, 8};
    blue = {0, 8};
  }
  const std::uint64_t extra = header_size - info_header_size;
  if (compression == 3) {
    if (header_size >= masks_in_header_size) {
      if (extra > left()) fail(error_io);
    } else {
      skip(extra);
    }
    std::uint8_t masks[12];
    if (!read_exact(masks, sizeof masks)) fail(error_io);
    red = channel::from_mask(common::read_le32(masks));
    green = channel::from_mask(common::read_le32(masks + 4));
    blue = channel::from_mask(common::read_le32(masks + 8));
    if (header_size >= masks_in_header_size) skip(extra - sizeof masks);
  } else {
    skip(extra);
  }

  std::int64_t palette_size = colours_used > colours_important ? colours_used : colours_important;
  if (palette_size == 0 && bits <= 8) palette_size = std::int64_t{1} << bits;
  std::vector<std::uint32_t> palette;
  if (palette_size > 0) {
    if (std::uint64_t(palette_size) * 4 > left()) fail(error_io);
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(palette_size) * 4);
    if (!read_exact(entries.data(), static_cast<std::uint32_t>(entries.size()))) fail(error_io);
    palette.resize(static_cast<std::size_t>(palette_size));
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = common::read_le32(&entries[4 * i]) & 0xFFFFFFu;
  }

  // Every row is decoded below; a fill first would only be written over.
  target_->create(width, height, false);

  const std::uint32_t row_bytes = (bits * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  const std::uint32_t bytes_per_pixel = bits / 8;
  // The common layout, blue, green, red bytes, takes no shifting.
  const bool plain = bits >= 24 && red.shift == 16 && red.count == 8 && green.shift == 8 && green.count == 8 &&
                     blue.shift == 0 && blue.count == 8;
  for (std::int32_t i = 0; i < height; ++i) {
    // Rows are decoded where they lie in the file, not copied out first.
    if (row_bytes > left()) fail(error_io);
    const std::uint8_t* row = source_->bytes.data() + source_->position();
    source_->seek(static_cast<std::int32_t>(row_bytes), 1);
    std::uint32_t* out = target_->pixel_at(0, top_down ? i : height - 1 - i);
    if (bits <= 8) {
      for (std::int32_t j = 0; j < width; ++j) {
        const std::uint32_t offset = static_cast<std::uint32_t>(j) * bits;
        const std::uint32_t index = ((row[offset / 8] << (offset % 8)) & 0xFF) >> (8 - bits);
        out[j] = index < palette.size() ? palette[index] : 0;
      }
    } else if (plain && bits == 24) {
      bgr_row(out, row, width, row_bytes + left());
    } else if (plain) {
      for (std::int32_t j = 0; j < width; ++j) out[j] = common::read_le32(row + 4 * j) & 0xFFFFFFu;
    } else {
      const std::uint8_t* p = row;
      for (std::int32_t j = 0; j < width; ++j, p += bytes_per_pixel) {
        std::uint32_t v = p[0] | p[1] << 8;
        if (bits >= 24) v |= std::uint32_t{p[2]} << 16;
        if (bits == 32) v |= std::uint32_t{p[3]} << 24;
        out[j] = red(v) << 16 | green(v) << 8 | blue(v);
      }
    }
  }
}

bool bmp_image_loader::load() {
  try {
    decode();
    return true;
  } catch (const std::exception& e) {
    log_error("exception : bmp image loader::load - %s\n", exception_text(e));
    return false;
  }
}

}  // namespace vespra
