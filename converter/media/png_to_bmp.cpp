#include "converter/media/png_to_bmp.h"

#include "common/bmp_header.h"
#include "common/png_guard.h"
#include "converter/toolkit/allocation.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qm {

namespace {

// Larger pictures are refused rather than allocated, and said to be too large; the
// BMP fields would hold up to 4 GB, which is far past anything a user would convert here.
constexpr std::uint64_t max_pixel_bytes = std::uint64_t{1} << 30;
constexpr png_uint_32 max_side = 1'000'000;
constexpr std::uint32_t bmp_pixels_per_metre = 2200;

constexpr std::string_view text_bmp_too_large = "4GB を越えるため BMP ファイルにできません";
constexpr std::string_view text_picture_too_large = "画像が大きすぎるため BMP ファイルにできません";

// Everything the decoding needs lives here, outside the guarded step, so a
// longjmp out of libpng skips no destructor.
struct png_job {
  std::FILE* in = nullptr;
  common::png_guard guard{common::png_guard::side::read_with_end_info};

  std::uint32_t width = 0, height = 0;
  int bpp = 0;      // bits per pixel of the BMP
  int colours = 0;  // entries of its colour table
  std::size_t stride = 0;
  std::vector<std::uint8_t> table;   // blue, green, red, 0 per entry
  std::vector<std::uint8_t> pixels;  // BMP rows, bottom-up
  std::vector<std::uint8_t> wide;    // 2-bit images: one byte a pixel, top-down
  std::vector<png_bytep> rows;
  png_to_bmp_failure failure = png_to_bmp_failure::not_read;  // when the decoding stops
};

void on_read(png_structp png, png_bytep data, png_size_t length) {
  auto* f = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, f) != length) png_error(png, "short read");
}

// Sizes the output for the picture, or says why it is too large. `scratch` is the
// one-byte-a-pixel buffer of 2-bit pictures, counted in the same cap.
bool lay_out(png_job& job, png_uint_32 w, png_uint_32 h, std::uint64_t scratch) {
  // No overflow: a side below 2^31 at 24 bits a pixel keeps every product within 64 bits.
  const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(job.bpp)} * w + 31) / 32 * 4;
  const std::uint64_t q = stride * h;
  const std::uint64_t total = q + common::bmp_header_size + 4ull * job.colours;
  if (w == 0 || h == 0) return false;
  if (total > 0xFFFFFFFFull) {
    job.failure = png_to_bmp_failure::too_large_for_bmp;
    return false;
  }
  if (w > max_side || h > max_side || q + scratch > max_pixel_bytes) {
    job.failure = png_to_bmp_failure::too_large;
    return false;
  }
  job.width = w;
  job.height = h;
  job.stride = static_cast<std::size_t>(stride);
  job.table.assign(4 * static_cast<std::size_t>(job.colours), 0);
  // The one large allocation: a test can make it fail.
  if (!allocation_allowed(static_cast<std::size_t>(q + scratch))) throw std::bad_alloc();
  job.pixels.assign(static_cast<std::size_t>(q), 0);
  job.rows.resize(h);
  return true;
}

// Every libpng call sits in this one function, run by the guard. Locals here
// are trivially destructible: a libpng error leaves by longjmp.
bool decode(png_job& job) {
  const png_structp png = job.guard.png();
  const png_infop info = job.guard.info();
  png_set_read_fn(png, job.in, on_read);
  // libpng's own limit would refuse a wide picture as damaged: lay_out() refuses it in words.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);

  const bool colour = (type & PNG_COLOR_MASK_COLOR) && type != PNG_COLOR_TYPE_PALETTE;
  bool widen = false;
  if (colour) {
    job.bpp = 24;
    job.colours = 0;
    if (depth == 16) png_set_strip_16(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    png_set_bgr(png);
  } else if (depth == 2) {
    // One byte a pixel from libpng, packed into nibbles below.
    job.bpp = 4;
    job.colours = 16;
    png_set_packing(png);
    widen = true;
  } else if (depth == 16) {
    job.bpp = 8;
    job.colours = 256;
    png_set_strip_16(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  } else {
    job.bpp = depth;
    job.colours = 1 << depth;
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  }
  // Sized before libpng sizes its rows for the picture.
  if (!lay_out(job, w, h, widen ? std::uint64_t{w} * h : 0)) return false;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const std::size_t source_row = widen ? w : (std::size_t{static_cast<unsigned>(job.bpp)} * w + 7) / 8;
  if (png_get_rowbytes(png, info) != source_row) return false;

  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE && palette) {
      int cap = 1 << depth;
      if (count > cap) count = cap;
      if (count > job.colours) count = job.colours;
      for (int i = 0; i < count; ++i) {
        job.table[4 * i] = palette[i].blue;
        job.table[4 * i + 1] = palette[i].green;
        job.table[4 * i + 2] = palette[i].red;
      }
    }
  } else if (!colour) {
    const int levels = depth == 16 ? 256 : 1 << depth;
    for (int i = 0; i < levels; ++i) {
      const auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
      job.table[4 * i] = job.table[4 * i + 1] = job.table[4 * i + 2] = v;
    }
  }

  if (widen) {
    job.wide.assign(std::size_t{w} * h, 0);  // counted in lay_out()'s allocation
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = job.wide.data() + std::size_t{y} * w;
  } else {
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = job.pixels.data() + std::size_t{h - 1 - y} * job.stride;
  }
  png_read_image(png, job.rows.data());
  png_read_end(png, job.guard.end_info());
  return true;
}

// 2-bit pixels (a byte each) into nibbles, first pixel high, bottom-up.
void pack_nibbles(png_job& job) {
  const std::uint32_t w = job.width;
  for (std::uint32_t y = 0; y < job.height; ++y) {
    const std::uint8_t* src = job.wide.data() + std::size_t{y} * w;
    std::uint8_t* dst = job.pixels.data() + std::size_t{job.height - 1 - y} * job.stride;
    std::uint32_t x = 0;
    for (; x + 1 < w; x += 2) *dst++ = static_cast<std::uint8_t>((src[x] & 0xF) << 4 | (src[x + 1] & 0xF));
    if (x < w) *dst = static_cast<std::uint8_t>((src[x] & 0xF) << 4);
  }
}

bool write_bmp(const png_job& job, const std::filesystem::path& output) {
  const auto q = static_cast<std::uint32_t>(job.pixels.size());
  const auto t = static_cast<std::uint32_t>(job.table.size());
  const common::bmp_header_bytes h = common::make_bmp_header({.width = job.width,
                                                              .height = job.height,
                                                              .bits_per_pixel = static_cast<std::uint16_t>(job.bpp),
                                                              .table_bytes = t,
                                                              .pixel_bytes = q,
                                                              .pixels_per_metre = bmp_pixels_per_metre});

  staged_file out(output);
  if (!out.open()) return false;
  std::FILE* f = out.file();
  if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) return false;
  if (t && std::fwrite(job.table.data(), 1, t, f) != t) return false;
  if (std::fwrite(job.pixels.data(), 1, q, f) != q) return false;
  return out.commit();
}

}  // namespace

std::string_view png_to_bmp_failure_text(png_to_bmp_failure failure) {
  switch (failure) {
    case png_to_bmp_failure::too_large_for_bmp:
      return text_bmp_too_large;
    case png_to_bmp_failure::too_large:
      return text_picture_too_large;
    case png_to_bmp_failure::no_memory:
      return text_no_memory;
    default:
      return {};
  }
}

int convert_png_to_bmp(const std::filesystem::path& input, const std::filesystem::path& output,
                       png_to_bmp_failure* why) {
  return convert_png_to_bmp(picked_input(input), output, why);
}

int convert_png_to_bmp(conversion_input input, const std::filesystem::path& output, png_to_bmp_failure* why) {
  const auto ended = [why](png_to_bmp_failure f) {
    if (why) *why = f;
    return f == png_to_bmp_failure::none ? 1 : 0;
  };
  unique_file in = std::move(input.file);
  if (!in || output_is_input(in.get(), output)) return ended(png_to_bmp_failure::not_read);
  std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 16);
  try {
    png_job job;
    job.in = in.get();
    if (!job.guard.ok()) return ended(png_to_bmp_failure::no_memory);
    if (!job.guard.run([&job] { return decode(job); })) return ended(job.failure);
    in.reset();
    if (!job.wide.empty()) pack_nibbles(job);
    return ended(write_bmp(job, output) ? png_to_bmp_failure::none : png_to_bmp_failure::not_written);
  } catch (const std::bad_alloc&) {
    return ended(png_to_bmp_failure::no_memory);
  }
}

}  // namespace qm
