/*
 * Builds picture files in memory from header fields, sample formulas or functions of (x, y). BMPs
 * are laid out byte by byte in make_bmp, which bmp_picture feeds with drawn pixels. PNGs with
 * chosen options go through written_png, which writes the head and then runs the caller's step for
 * the pixels, while drawn PNGs take libpng's simplified interface in png_from_pixels. The samples
 * and palette entries are pure functions of their arguments, so a test can recompute what a
 * decoder should return.
 */
#include "tests/support/shared/picture_files.h"

#include "common/png_guard.h"
#include "tests/support/shared/byte_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace test_support {

std::uint32_t bmp_row_bytes(int bits, std::int32_t width) {
  // Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words or 12
  // bytes.
  return (static_cast<std::uint32_t>(bits) * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
}

std::vector<std::uint8_t> make_bmp(const bmp_fields& f, const std::vector<std::uint32_t>& values) {
  // A zero or negative width gives no pixel data, though the header below still carries the field
  // as set.
  const std::int32_t w = f.width > 0 ? f.width : 0;
  // INT32_MIN has no positive counterpart, so std::abs cannot take it; it counts as no rows.
  const std::int32_t h = f.height == INT32_MIN ? 0 : std::abs(f.height);
  const std::uint32_t row_bytes = bmp_row_bytes(f.bits, w);
  std::vector<std::uint8_t> rows(std::size_t{row_bytes} * h);
  // Depths the format does not have (a bad-header test's 3 or 0) leave the rows zero.
  const bool packable = f.bits == 1 || f.bits == 2 || f.bits == 4 || f.bits % 8 == 0;
  // Zero bits passes the `% 8` test above, so it has to be ruled out separately.
  for (std::int32_t y = 0; y < h && f.bits && packable; ++y) {
    // `values` starts at the top row, but a positive height stores the bottom row first: with 3
    // rows, y = 0 lands in stored row 2.
    std::uint8_t* row = rows.data() + std::size_t{row_bytes} * (f.height < 0 ? y : h - 1 - y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i = std::size_t{static_cast<std::uint32_t>(y)} * w + x;
      const std::uint32_t v = i < values.size() ? values[i] : 0;
      if (f.bits <= 8) {
        const std::uint32_t bit = static_cast<std::uint32_t>(x) * f.bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and x = 1 by
        // 0. The OR relies on the rows starting as zero.
        row[bit / 8] |= static_cast<std::uint8_t>((v & ((1u << f.bits) - 1)) << (8 - f.bits - bit % 8));
      } else {
        for (int b = 0; b < f.bits / 8; ++b)
          row[std::size_t{static_cast<std::uint32_t>(x)} * (f.bits / 8) + b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }

  // From 52 bytes on, the header's extra part holds the 12 mask bytes, so `extra - 12` below
  // cannot wrap.
  const bool masks_inside = f.masks && f.header_size >= 52;
  const std::uint32_t extra = f.header_size > 40 ? f.header_size - 40 : 0;
  // The masks add 12 only when they stand outside the header: a 40-byte header with masks and no
  // palette gives 66, a 124-byte one gives 138 with or without them.
  const std::uint32_t offset =
      14 + 40 + extra + (f.masks && !masks_inside ? 12 : 0) + 4 * static_cast<std::uint32_t>(f.palette.size());
  byte_writer out;
  out.text(f.signature).le32(offset + static_cast<std::uint32_t>(rows.size())).le32(0).le32(offset);
  // These fields take 40 bytes whatever header_size says; a smaller value changes only the field
  // itself. Width, height and colour counts are written unadjusted, so they may contradict the
  // rows and palette.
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

int png_channels(int t) {
  switch (t) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

int png_palette_size(const png_options& o) {
  // A palette can be shorter than the depth allows but not longer: at depth 4, a size of 20 falls
  // back to 16.
  int full = o.depth >= 8 ? 256 : 1 << o.depth;
  return o.palette_size > 0 && o.palette_size < full ? o.palette_size : full;
}

std::uint32_t png_sample(const png_options& o, std::uint32_t x, std::uint32_t y, int c) {
  const std::uint32_t mix = x * 37u + y * 101u + static_cast<std::uint32_t>(c) * 53u + x * y * 7u;
  // The remainder keeps each index inside the palette, which a bit mask could not do for a size
  // such as 3.
  if (o.colour_type == 3) return mix % static_cast<std::uint32_t>(png_palette_size(o));
  // In a small picture `mix` is small and would leave the high byte nearly constant; the wrapping
  // product spreads it over all 16 bits.
  if (o.depth == 16) return (mix * 2654435761u >> 7) & 0xFFFF;
  // At depth 2, channel 0 of pixel (1, 1) has mix 37 + 101 + 7 = 145, which gives sample 1.
  return mix & ((1u << o.depth) - 1);
}

// Values wrap modulo 256: entry 60 is 19, 211, 204. The odd factor 13 makes red differ between all
// 256 possible entries.
std::array<std::uint8_t, 3> png_palette_entry(int i) {
  return {static_cast<std::uint8_t>(i * 13 + 7), static_cast<std::uint8_t>(255 - i * 5),
          static_cast<std::uint8_t>(i * 29)};
}

namespace {
void on_write(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Does nothing, but must be passed: given a null flush function, libpng may use its default, which
// treats the string pointer as a FILE.
void on_flush(png_structp) {}

// Runs in the guard's step: everything with a destructor is owned by the caller.
// Writes the signature and the chunks before the pixels.
void write_png_head(png_structp png, png_infop info, const png_options& o, std::string* out,
                    std::vector<png_color>* palette) {
  png_set_write_fn(png, out, on_write, on_flush);
  // Any size the format holds: libpng's own limit would stop the large pictures.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, o.width, o.height, o.depth, o.colour_type,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (o.colour_type == 3) {
    for (int i = 0; i < png_palette_size(o); ++i) {
      auto e = png_palette_entry(i);
      palette->push_back({e[0], e[1], e[2]});
    }
    png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
  }
  if (!o.trns_alpha.empty() || o.trns_colour) {
    png_color_16 colour{};
    // Grey and red share the first value; libpng reads `gray` for type 0 and the other three for
    // type 2.
    if (o.trns_colour) {
      colour.gray = (*o.trns_colour)[0];
      colour.red = (*o.trns_colour)[0];
      colour.green = (*o.trns_colour)[1];
      colour.blue = (*o.trns_colour)[2];
    }
    png_set_tRNS(png, info, o.trns_alpha.empty() ? nullptr : o.trns_alpha.data(), static_cast<int>(o.trns_alpha.size()),
                 o.trns_colour ? &colour : nullptr);
  }
  // Writes the signature and the chunks set above, so each setting has to come before it.
  png_write_info(png, info);
}

// Writes a whole PNG with libpng, `step` writing what follows the head; throws when libpng refuses.
template <class Step>
std::string written_png(const png_options& o, Step step) {
  common::png_guard guard(common::png_guard::side::write, {.libpng_prints = true});
  std::string out;
  std::vector<png_color> palette;
  const bool ok = guard.ok() && guard.run([&] {
    write_png_head(guard.png(), guard.info(), o, &out, &palette);
    return step(guard.png(), guard.info());
  });
  if (!ok) throw std::runtime_error("libpng refused the fixture's settings");
  return out;
}
}  // namespace

std::string make_png(const png_options& o) {
  const int ch = png_channels(o.colour_type);
  const std::size_t bits_per_row = std::size_t{o.width} * ch * o.depth;
  // Rounds up to whole bytes: 7 one-bit samples take one byte. The zero fill matters, because
  // samples under 8 bits are ORed in.
  std::vector<std::vector<png_byte>> rows(o.height, std::vector<png_byte>((bits_per_row + 7) / 8));
  for (std::uint32_t y = 0; y < o.height; ++y) {
    auto& row = rows[y];
    std::size_t bit = 0;
    for (std::uint32_t x = 0; x < o.width; ++x)
      for (int c = 0; c < ch; ++c) {
        const std::uint32_t v = png_sample(o, x, y, c);
        if (o.depth == 16) {
          // PNG stores 16-bit samples high byte first.
          row[bit / 8] = static_cast<png_byte>(v >> 8);
          row[bit / 8 + 1] = static_cast<png_byte>(v);
        } else if (o.depth == 8) {
          row[bit / 8] = static_cast<png_byte>(v);
        } else {
          // Samples fill a byte from its high end: at depth 2, the second one has bit = 2 and is
          // shifted left by 4.
          row[bit / 8] |= static_cast<png_byte>(v << (8 - o.depth - bit % 8));
        }
        bit += o.depth;
      }
  }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  return written_png(o, [&ptrs](png_structp png, png_infop info) {
    // Takes the whole picture at once, so libpng itself makes the seven passes of an interlaced
    // file.
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    return true;
  });
}

std::string png_head(const png_options& o) {
  return written_png(o, [](png_structp png, png_infop) {
    // The chunks are written directly because png_write_end raises an error when no image data has
    // gone through libpng.
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), nullptr, 0);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    return true;
  });
}

std::string flat_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> rgb) {
  std::vector<png_byte> row(std::size_t{width} * 3);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = rgb[i % 3];
  return written_png({.width = width, .height = height, .colour_type = 2, .depth = 8},
                     [&row, height](png_structp png, png_infop info) {
                       // Unfiltered rows: the filter search would cost far more than it saves here.
                       png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
                       // The same row serves for each line, so memory grows with the width alone.
                       // One pass is enough, as the options leave interlacing off.
                       for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
                       png_write_end(png, info);
                       return true;
                     });
}

// In memory a pixel word is the bytes blue, green, red, T: libpng's BGRA.
std::string png_from_pixels(int width, int height, const std::vector<std::uint32_t>& pixels) {
  png_image desc{};
  desc.version = PNG_IMAGE_VERSION;
  desc.width = static_cast<png_uint_32>(width);
  desc.height = static_cast<png_uint_32>(height);
  desc.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only reports the size needed; the second call writes the file and
  // sets `size` to the bytes used, to which the string is then cut.
  if (!png_image_write_to_memory(&desc, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("libpng cannot size the picture");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&desc, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("libpng cannot write the picture");
  out.resize(size);
  return out;
}

std::string bmp_picture(int width, int height, const picture_function& colour, int bits) {
  bmp_fields f;
  f.width = width;
  f.height = height;
  f.bits = static_cast<std::uint16_t>(bits);
  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(width) * height);
  // Row by row from the top, the order in which make_bmp indexes its values. The mask clears the T
  // byte, so a 32-bit BMP has 0 as each pixel's fourth byte.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) values.push_back(colour(x, y) & 0xFFFFFF);
  auto bytes = make_bmp(f, values);
  return std::string(bytes.begin(), bytes.end());
}

std::string png_picture(int width, int height, const picture_function& pixel) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
  return png_from_pixels(width, height, pixels);
}

namespace {

// Depends only on the position, so a picture drawn twice has the same grain. The unsigned casts
// make the overflowing products wrap instead of being undefined.
std::uint32_t grain_hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Clamping keeps a sum such as 264 or -3 from spilling into the neighbouring channels once the
// three are shifted together.
std::uint32_t channel(double v) { return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

picture_function painted_background(int width, int height) {
  // The sizes are captured by value as doubles: the function outlives this call, and x / w must
  // not be an integer division.
  return [w = double(width), h = double(height)](int x, int y) {
    const double u = x / w, v = y / h;
    // Two soft shapes: a glow up left and a dark mass low right.
    const double glow = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.25) * (v - 0.25)) * 12);
    const double mass = std::exp(-((u - 0.75) * (u - 0.75) + (v - 0.8) * (v - 0.8)) * 8);
    // The remainder becomes an int before 2 is taken off, since an unsigned 0 - 2 would wrap. One
    // grain value goes to all three channels, so it shifts brightness and not hue.
    const double grain = static_cast<int>(grain_hash(x, y) % 5) - 2;
    const double r = 70 + 120 * v + 60 * glow - 50 * mass + 15 * std::sin(u * 9 + v * 3) + grain;
    const double g = 90 + 80 * u + 70 * glow - 60 * mass + grain;
    const double b = 160 - 60 * v + 40 * glow - 30 * mass + 10 * std::cos(u * 5 - v * 7) + grain;
    return channel(r) << 16 | channel(g) << 8 | channel(b);
  };
}

picture_function cel_figure(int width, int height) {
  return [w = double(width), h = double(height)](int x, int y) {
    // Scaled so that d is 0 at the centre and 1 on the ellipse: with a width of 100, x = 87 on the
    // middle row gives dx = 37 / 37 = 1.
    const double dx = (x - w / 2) / (w * 0.37), dy = (y - h / 2) / (h * 0.45);
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > 1.02) return 0xFF000000u;
    // The rim fades from opaque at d = 1.0 to clear at 1.02, with T about 127 halfway. The return
    // above keeps t within 255, so it fits the top byte.
    const std::uint32_t t = d > 1.0 ? static_cast<std::uint32_t>((d - 1.0) / 0.02 * 255) : 0;
    if (d > 0.97) return t << 24 | 0x141414u;  // outline
    // Hair above, then two cloth tones in diagonal bands; lighter inward.
    static const std::uint32_t tones[3] = {0x603020, 0xE0C0B0, 0x4060A0};
    // The top 30% is the first tone. Below it the other two alternate every 45 steps of x + y / 2,
    // which slants the bands.
    const std::uint32_t tone = tones[y < h * 0.3 ? 0 : (x + y / 2) % 90 < 45 ? 1 : 2];
    // Adds 40 at the centre and 1.2 at the outline's inner edge; a channel of 0xE0 would reach 264
    // and is clamped. Here t is always 0, because d is at most 0.97.
    const double light = 40 * (1 - d);
    return t << 24 | channel((tone >> 16 & 0xFF) + light) << 16 | channel((tone >> 8 & 0xFF) + light) << 8 |
           channel((tone & 0xFF) + light);
  };
}

}  // namespace test_support
