/*
 * Builds PNG files in memory from a fixed formula, so a test can compute the expected value of any
 * pixel again and compare it with what a decoder returns. make_png packs the values of png_sample
 * into rows, then runs write_png inside the guard, where libpng appends the encoded bytes to a
 * string through on_write. The palette functions feed the PLTE chunk and keep the samples of type
 * 3 within it.
 */
#include "tests/support/shared/png_fixture.h"

#include <stdexcept>
#include <vector>

#include "common/png_guard.h"

namespace test_support {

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

// A request outside 1 to 2^depth - 1 gives the full size: at depth 4, 5 stays 5, while 0 and 20
// both give 16.
int png_palette_size(const png_options& o) {
  int full = o.depth >= 8 ? 256 : 1 << o.depth;
  return o.palette_size > 0 && o.palette_size < full ? o.palette_size : full;
}

std::uint32_t png_sample(const png_options& o, std::uint32_t x, std::uint32_t y, int c) {
  // Unsigned arithmetic wraps, so large coordinates are fine. For 8-bit RGB at x 1, y 2, channel 1
  // the mix is 37 + 202 + 53 + 14 = 306, and the mask below leaves 50.
  const std::uint32_t mix = x * 37u + y * 101u + static_cast<std::uint32_t>(c) * 53u + x * y * 7u;
  if (o.colour_type == 3) return mix % static_cast<std::uint32_t>(png_palette_size(o));
  // The product is taken before the shift, which spreads small mixes over both bytes of the
  // sample.
  if (o.depth == 16) return (mix * 2654435761u >> 7) & 0xFFFF;
  return mix & ((1u << o.depth) - 1);
}

std::array<std::uint8_t, 3> png_palette_entry(int i) {
  // The casts keep the low eight bits: entry 20 is 11, 155, 68.
  return {static_cast<std::uint8_t>(i * 13 + 7), static_cast<std::uint8_t>(255 - i * 5),
          static_cast<std::uint8_t>(i * 29)};
}

namespace {
void on_write(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void on_flush(png_structp) {}

// Runs in the guard's step: everything with a destructor is owned by the caller.
bool write_png(png_structp png, png_infop info, const png_options& o, std::string* out, std::vector<png_color>* palette,
               std::vector<std::vector<png_byte>>* rows, std::vector<png_bytep>* row_ptrs) {
  png_set_write_fn(png, out, on_write, on_flush);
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
    if (o.trns_colour) {
      colour.gray = (*o.trns_colour)[0];
      colour.red = (*o.trns_colour)[0];
      colour.green = (*o.trns_colour)[1];
      colour.blue = (*o.trns_colour)[2];
    }
    png_set_tRNS(png, info, o.trns_alpha.empty() ? nullptr : o.trns_alpha.data(), static_cast<int>(o.trns_alpha.size()),
                 o.trns_colour ? &colour : nullptr);
  }
  png_write_info(png, info);
  // For Adam7, libpng makes the passes itself, so the rows are always full images.
  png_write_image(png, row_ptrs->data());
  png_write_end(png, info);
  (void)rows;
  return true;
}
}  // namespace

std::string make_png(const png_options& o) {
  const int ch = png_channels(o.colour_type);
  const std::size_t bits_per_row = std::size_t{o.width} * ch * o.depth;
  // Rounded up to whole bytes, and zeroed because depths below 8 are ORed in.
  std::vector<std::vector<png_byte>> rows(o.height, std::vector<png_byte>((bits_per_row + 7) / 8));
  for (std::uint32_t y = 0; y < o.height; ++y) {
    auto& row = rows[y];
    std::size_t bit = 0;
    for (std::uint32_t x = 0; x < o.width; ++x)
      for (int c = 0; c < ch; ++c) {
        const std::uint32_t v = png_sample(o, x, y, c);
        if (o.depth == 16) {
          row[bit / 8] = static_cast<png_byte>(v >> 8);
          row[bit / 8 + 1] = static_cast<png_byte>(v);
        } else if (o.depth == 8) {
          row[bit / 8] = static_cast<png_byte>(v);
        } else {
          // The leftmost pixel takes the highest bits: at depth 2, the second sample has bit 2 and
          // shifts by 4.
          row[bit / 8] |= static_cast<png_byte>(v << (8 - o.depth - bit % 8));
        }
        bit += o.depth;
      }
  }
  std::vector<png_bytep> ptrs;
  // These point into rows, which must not be resized before the image is written.
  for (auto& r : rows) ptrs.push_back(r.data());

  common::png_guard guard(common::png_guard::side::write, {.libpng_prints = true});
  std::string out;
  std::vector<png_color> palette;
  const bool ok =
      guard.ok() && guard.run([&] { return write_png(guard.png(), guard.info(), o, &out, &palette, &rows, &ptrs); });
  if (!ok) throw std::runtime_error("libpng refused the fixture's settings");
  return out;
}

}  // namespace test_support
