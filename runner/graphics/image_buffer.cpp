/*
 * Draws into 32-bit pixel blocks by first reducing a request to a clipped rectangle and then
 * running a plain loop over its rows. The drawing methods get that rectangle from clip_area or
 * clip_source; walk_rows or a loop like it turns it into row pointers, and the row functions do
 * the arithmetic. The clipping must come first, because pixel_at checks nothing. Stripe operations
 * also cut the rectangle into runs with for_each_stripe. Weights and progress values at or beyond
 * their limits are sent to fill or copy, or dropped, before the loops start, so the loops handle
 * the partial cases.
 */
#include "runner/graphics/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace vespra {

namespace {

// (s x (256 - w) + d x w) >> 8 for each colour channel, T 0. Red and blue
// share one multiplication: each lane's sum stays below 2^16.
inline std::uint32_t mix(std::uint32_t s, std::uint32_t d, std::uint32_t w) {
  // w runs from 0 to 256, not 255, so both ends are exact: 0 gives s and 256 gives d. With s 200,
  // d 100 and w 64 a channel becomes (200 x 192 + 100 x 64) >> 8 = 175.
  const std::uint32_t a = 256 - w;
  // After the shift the fraction bits of red lie in the green byte; the second mask removes them
  // before green is merged in.
  const std::uint32_t rb = (((s & 0xFF00FFu) * a + (d & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((s & 0x00FF00u) * a + (d & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return rb | g;
}

// The blend rows run once per pixel of every frame; where the processor has
// AVX2 they are built a second time for it (8 pixels a step instead of 4).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BLEND_ROW __attribute__((target_clones("avx2", "default")))
#else
#define BLEND_ROW
#endif

// Each source pixel through its own transparency.
BLEND_ROW void alpha_row(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
  // The T byte of s takes part as the weight alone; the masks in mix keep it out of the colour.
  for (std::int32_t i = 0; i < n; ++i) d[i] = mix(s[i], d[i], transparency_weight(s[i] >> 24));
}

// Each source pixel through the mask's transparency.
BLEND_ROW void masked_row(std::uint32_t* d, const std::uint32_t* s, const std::uint32_t* k, std::int32_t n) {
  // The source's own T byte is ignored here; the mask alone decides.
  for (std::int32_t i = 0; i < n; ++i) d[i] = mix(s[i], d[i], transparency_weight(k[i] >> 24));
}

// The source at one weight (how much of the destination remains).
BLEND_ROW void weighted_row(std::uint32_t* d, const std::uint32_t* s, std::int32_t n, std::uint32_t w) {
  for (std::int32_t i = 0; i < n; ++i) d[i] = mix(s[i], d[i], w);
}

// One colour through the mask's transparency.
BLEND_ROW void tint_row(std::uint32_t* d, const std::uint32_t* k, std::int32_t n, std::uint32_t colour) {
  for (std::int32_t i = 0; i < n; ++i) d[i] = mix(colour, d[i], transparency_weight(k[i] >> 24));
}

// One colour at one transparency.
BLEND_ROW void colour_row(std::uint32_t* d, std::int32_t n, std::uint32_t colour, std::uint32_t t) {
  for (std::int32_t i = 0; i < n; ++i) d[i] = mix(colour, d[i], t);
}

// Each pixel from s where the mask is set, else from g.
BLEND_ROW void select_row(std::uint32_t* d, const std::uint32_t* g, const std::uint32_t* s, const std::uint32_t* m,
                          std::int32_t n) {
  // The mask words must be all ones or all zeros to pick whole pixels. Unlike mix, this keeps the
  // T byte of the chosen pixel.
  for (std::int32_t i = 0; i < n; ++i) d[i] = (g[i] & ~m[i]) | (s[i] & m[i]);
}

// Takes 64 bits because a channel plus an offset near the 32-bit limit would overflow a 32-bit
// sum.
inline std::uint32_t clamp_channel(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// Runs of [first, last) whose position in its band of `period` (counted from
// 0) is among the first `progress` (period > 0) or the last (period < 0);
// 0 < progress < |period|.
template <class F>
void for_each_stripe(std::int32_t first, std::int32_t last, std::int32_t period, std::int32_t progress, F&& f) {
  // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart.
  const std::int64_t p = period < 0 ? -std::int64_t{period} : period;
  // The stripe's range inside a band: with progress 3, period 8 gives positions 0 to 2 and period
  // -8 gives 5 to 7.
  const std::int64_t lo = period > 0 ? 0 : p - progress;
  const std::int64_t hi = period > 0 ? progress : p;
  // Starts at the band that holds first, which may begin before it; first must not be negative, as
  // clipping ensures. For [10, 20) with period 8 and progress 3 the bands start at 8 and 16 and
  // give [10, 11) and [16, 19).
  for (std::int64_t band = first - first % p; band < last; band += p) {
    const std::int64_t a = std::max<std::int64_t>(first, band + lo);
    const std::int64_t b = std::min<std::int64_t>(last, band + hi);
    // A region that begins behind the stripe of its first band leaves a >= b there, and nothing is
    // reported.
    if (a < b) f(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
  }
}

// The stripes of the columns of r, as offsets from r.x.
std::vector<std::pair<std::int32_t, std::int32_t>> column_runs(const rect& r, std::int32_t period,
                                                               std::int32_t progress) {
  // Offsets are relative to r.x because the row pointers they index start at that column.
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  for_each_stripe(r.x, r.x + r.width, period, progress,
                  [&](std::int32_t a, std::int32_t b) { runs.emplace_back(a - r.x, b - r.x); });
  return runs;
}

}  // namespace

void image_buffer::reset() {
  // destroy leaves the sizes standing; here they go with the block, so bounds() is empty as well.
  pixels_.reset();
  width_ = height_ = pitch_ = capacity_ = 0;
}

bool image_buffer::create(std::int32_t width, std::int32_t height, bool fill, std::uint32_t colour) {
  // Both size checks come before any member is touched, so a refused size changes nothing. The
  // area limit is tighter than the side limit: 16384 x 4096 just passes, 16384 x 4097 does not. It
  // also keeps the area within the 32-bit capacity_.
  if (width < 0 || height < 0 || width > max_side || height > max_side) throw std::bad_alloc();
  const std::int64_t area = std::int64_t{width} * height;
  if (area > max_area) throw std::bad_alloc();
  // The capacity always describes the block held, so a block freed by
  // destroy is never taken for a larger one.
  if (!pixels_ || area > capacity_) {
    // The new block is allocated before reset releases the old one, so a throwing allocation
    // leaves the image as it was. Both blocks exist for a moment, and the new pixels are
    // uninitialised.
    pixels_.reset(new std::uint32_t[static_cast<std::size_t>(area)]);
    capacity_ = static_cast<std::int32_t>(area);
  }
  width_ = width;
  height_ = height;
  // Rows are packed without padding. A reused block may be larger than the image, so the area must
  // come from the sizes and not from capacity_.
  pitch_ = width;
  // The bool parameter hides the method of the same name, hence this->.
  if (fill) this->fill(colour);
  return true;
}

namespace {

// The image's own extent; an image without a block has none.
rect extent(const image_buffer& image) { return image.pixels() ? image.bounds() : rect{}; }

// Starting from the extent gives an empty region when there is no block, for instance after
// destroy, when width_ and height_ still hold their old values. The callers then stop before they
// form a pointer.
rect clip_area(const image_buffer& image, const rect* area) {
  rect r = extent(image);
  if (area) r.intersect(*area);
  return r;
}

// The destination region where a source placed at `at` lands.
rect clip_source(const image_buffer& target, const image_buffer& source, point at, const rect* clip) {
  // A 10 x 10 source at (-3, 2) on a 100 x 100 target gives columns 0 to 6 and rows 2 to 11;
  // walk_rows then starts at source column 3.
  rect r = extent(target);
  const rect s = extent(source);
  r.intersect({at.x, at.y, s.width, s.height});
  if (clip) r.intersect(*clip);
  return r;
}

// Calls f(destination row, source row, count) for each row of the region.
template <class F>
void walk_rows(image_buffer& target, const image_buffer& source, const rect& r, point at, F&& f) {
  // Must precede the pointers, since an empty region may belong to an image without a block.
  if (r.empty()) return;
  std::uint32_t* d = target.pixel_at(r.x, r.y);
  // The region lies inside the placed source, so the differences are valid source coordinates;
  // they are taken in 64 bits because at may be near the 32-bit limits.
  const std::uint32_t* s = source.pixel_at(static_cast<std::int32_t>(std::int64_t{r.x} - at.x),
                                           static_cast<std::int32_t>(std::int64_t{r.y} - at.y));
  for (std::int32_t y = 0; y < r.height; ++y, d += target.pitch(), s += source.pitch()) f(d, s, r.width);
}

template <class F>
void walk_rows(image_buffer& target, const rect& r, F&& f) {
  if (r.empty()) return;
  std::uint32_t* d = target.pixel_at(r.x, r.y);
  for (std::int32_t y = 0; y < r.height; ++y, d += target.pitch()) f(d, r.width);
}

}  // namespace

void image_buffer::fill(std::uint32_t colour, const rect* area) {
  const rect r = clip_area(*this, area);
  if (r.empty()) return;
  // True when all four bytes are the same, as in 0x80808080, which lets memset do the work.
  // 0x00FFFFFF does not qualify because its T byte differs.
  const bool bytes_equal = colour == (colour & 0xFF) * 0x01010101u;
  auto run = [&](std::uint32_t* d, std::int64_t n) {
    if (bytes_equal)
      std::memset(d, static_cast<int>(colour & 0xFF), static_cast<std::size_t>(n) * 4);
    else
      std::fill_n(d, n, colour);
  };
  // A clipped region as wide as the pitch starts at column 0 and its rows touch, so it is filled
  // as one run.
  if (r.width == pitch_) {
    run(pixel_at(0, r.y), std::int64_t{r.width} * r.height);
    return;
  }
  walk_rows(*this, r, [&](std::uint32_t* d, std::int32_t n) { run(d, n); });
}

void image_buffer::tint_through_mask(std::uint32_t colour, const image_buffer& mask, point at, const rect* clip) {
  walk_rows(*this, mask, clip_source(*this, mask, at, clip), at,
            [colour](std::uint32_t* d, const std::uint32_t* m, std::int32_t n) { tint_row(d, m, n, colour); });
}

void image_buffer::blend_colour(std::uint32_t colour, std::int32_t transparency, const rect* area) {
  // Nothing of the colour shows at 255, and at 0 it replaces the pixels through fill, which stores
  // the colour whole with its T byte. The remaining 1 to 254 are valid weights without
  // transparency_weight, which changes 255 alone.
  if (transparency >= 255) return;
  if (transparency <= 0) return fill(colour, area);
  const auto t = static_cast<std::uint32_t>(transparency);
  walk_rows(*this, clip_area(*this, area),
            [colour, t](std::uint32_t* d, std::int32_t n) { colour_row(d, n, colour, t); });
}

void image_buffer::add_offset(std::int32_t red, std::int32_t green, std::int32_t blue, const rect* area) {
  walk_rows(*this, clip_area(*this, area), [=](std::uint32_t* d, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint32_t p = d[i];
      // T is kept and each channel stops at its limit: 250 + 20 gives 255, 10 - 20 gives 0.
      d[i] = (p & 0xFF000000u) | clamp_channel(std::int64_t{(p >> 16) & 0xFF} + red) << 16 |
             clamp_channel(std::int64_t{(p >> 8) & 0xFF} + green) << 8 | clamp_channel(std::int64_t{p & 0xFF} + blue);
    }
  });
}

void image_buffer::grey_offset(std::int32_t red, std::int32_t green, std::int32_t blue, const rect* area) {
  walk_rows(*this, clip_area(*this, area), [=](std::uint32_t* d, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint32_t p = d[i];
      // The mean is rounded down: 10, 20 and 31 give 20. The offsets are added to this one value,
      // so unequal offsets tint the grey.
      const std::int64_t g = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
      d[i] = (p & 0xFF000000u) | clamp_channel(g + red) << 16 | clamp_channel(g + green) << 8 | clamp_channel(g + blue);
    }
  });
}

void image_buffer::fill_row_stripes(std::uint32_t colour, std::int32_t period, std::int32_t progress,
                                    const rect* area) {
  // These checks leave for_each_stripe its required range, 0 < progress < |period|, and keep a
  // zero period out of its remainder.
  if (period == 0 || progress <= 0) return;
  if (progress >= (period < 0 ? -std::int64_t{period} : period)) return fill(colour, area);
  const rect r = clip_area(*this, area);
  if (r.empty()) return;
  // Passes absolute rows, so the bands stay aligned to the image whatever the area is; moving the
  // area does not shift the pattern.
  for_each_stripe(r.y, r.y + r.height, period, progress, [&](std::int32_t top, std::int32_t bottom) {
    const rect band{r.x, top, r.width, bottom - top};
    fill(colour, &band);
  });
}

void image_buffer::fill_column_stripes(std::uint32_t colour, std::int32_t period, std::int32_t progress,
                                       const rect* area) {
  if (period == 0 || progress <= 0) return;
  if (progress >= (period < 0 ? -std::int64_t{period} : period)) return fill(colour, area);
  const rect r = clip_area(*this, area);
  walk_rows(*this, r, [&](std::uint32_t* row, std::int32_t) {
    // row points at column r.x; stepping back to column 0 lets the absolute columns from
    // for_each_stripe index it directly.
    std::uint32_t* line = row - r.x;
    for_each_stripe(r.x, r.x + r.width, period, progress,
                    [&](std::int32_t a, std::int32_t b) { std::fill(line + a, line + b, colour); });
  });
}

void image_buffer::copy(const image_buffer& source, point at, const rect* clip) {
  const rect r = clip_source(*this, source, at, clip);
  if (r.empty()) return;
  // When both pitches equal the region's width, the region begins at column 0 in both images and
  // is one unbroken block. The copies here use memcpy, which needs blocks that do not overlap, so
  // the source must be another image.
  if (pitch_ == r.width && source.pitch() == r.width) {
    std::memcpy(pixel_at(0, r.y), source.pixel_at(0, static_cast<std::int32_t>(std::int64_t{r.y} - at.y)),
                static_cast<std::size_t>(std::int64_t{r.width} * r.height) * 4);
    return;
  }
  walk_rows(*this, source, r, at, [](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
    std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
  });
}

void image_buffer::stretch_copy(const image_buffer& source, const rect& target, const rect* clip) {
  const rect s = extent(source);
  if (s.empty()) return;
  // At equal size each source pixel maps to itself, so the cheaper row copy gives the same result.
  if (s.width == target.width && s.height == target.height) return copy(source, {target.x, target.y}, clip);
  rect r = extent(*this);
  r.intersect(target);
  if (clip) r.intersect(*clip);
  if (r.empty()) return;
  // Nearest source column by steps: sx = ((x - target.x) * source width) / target width.
  const std::int64_t tw = target.width, th = target.height;
  // The numerator for the first visible column, so clipping the left side does not change which
  // source columns the others show.
  const std::int64_t first = (std::int64_t{r.x} - target.x) * s.width;
  // One destination step advances the source by whole plus part/tw. From 5 columns to 3 that is 1
  // and 2/3, which visits source columns 0, 1 and 3. tw is not zero, because the clipped region is
  // not empty.
  const std::int64_t whole = s.width / tw, part = s.width % tw;
  std::uint32_t* d = pixel_at(r.x, r.y);
  for (std::int32_t y = 0; y < r.height; ++y, d += pitch_) {
    const std::int64_t sy = (std::int64_t{r.y} + y - target.y) * s.height / th;
    const std::uint32_t* row = source.pixel_at(0, static_cast<std::int32_t>(sy));
    std::int64_t sx = first / tw, rest = first % tw;
    for (std::int32_t i = 0; i < r.width; ++i) {
      d[i] = row[sx];
      sx += whole;
      rest += part;
      // rest and part are both below tw, so their sum is below 2 x tw and one subtraction is
      // enough.
      if (rest >= tw) {
        rest -= tw;
        ++sx;
      }
    }
  }
}

void image_buffer::masked_blit(const image_buffer& source, const image_buffer& mask, point at, const rect* clip) {
  rect r = clip_source(*this, source, at, clip);
  const rect m = extent(mask);
  // The mask is placed at the same point as the source, and pixels beyond either of them stay
  // untouched. One pair of source coordinates therefore serves both images below.
  r.intersect({at.x, at.y, m.width, m.height});
  if (r.empty()) return;
  std::uint32_t* d = pixel_at(r.x, r.y);
  const std::int32_t sx = static_cast<std::int32_t>(std::int64_t{r.x} - at.x);
  const std::int32_t sy = static_cast<std::int32_t>(std::int64_t{r.y} - at.y);
  const std::uint32_t* s = source.pixel_at(sx, sy);
  const std::uint32_t* k = mask.pixel_at(sx, sy);
  for (std::int32_t y = 0; y < r.height; ++y, d += pitch_, s += source.pitch(), k += mask.pitch())
    masked_row(d, s, k, r.width);
}

void image_buffer::alpha_blit(const image_buffer& source, point at, const rect* clip) {
  walk_rows(*this, source, clip_source(*this, source, at, clip), at,
            [](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { alpha_row(d, s, n); });
}

void image_buffer::select_blit(const image_buffer& source, point at, const rect* clip) {
  walk_rows(*this, source, clip_source(*this, source, at, clip), at,
            [](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
              for (std::int32_t i = 0; i < n; ++i) {
                // T is repeated over the three channels as a bit mask. With T 0x0F, a source
                // channel 0xAB and a destination channel 0xCD give 0xAD; T 0 takes the source and
                // T 255 the destination.
                const std::uint32_t t = (s[i] >> 24) * 0x010101u;
                // The last mask is needed because ~t has its top byte set and would let the
                // source's T through.
                d[i] = ((s[i] & ~t) | (d[i] & t)) & 0xFFFFFFu;
              }
            });
}

void image_buffer::cross_fade(const image_buffer& source, std::int32_t weight, point at, const rect* clip) {
  // At 255 the destination remains as it is, and at 0 or less a copy does the work, T bytes
  // included. What is left can go to mix as a weight directly.
  if (weight >= 255) return;
  if (weight <= 0) return copy(source, at, clip);
  const auto w = static_cast<std::uint32_t>(weight);
  walk_rows(*this, source, clip_source(*this, source, at, clip), at,
            [w](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { weighted_row(d, s, n, w); });
}

void image_buffer::copy_row_stripes(const image_buffer& source, std::int32_t period, std::int32_t progress,
                                    const rect* clip) {
  if (period == 0 || progress <= 0) return;
  if (progress >= (period < 0 ? -std::int64_t{period} : period)) return copy(source, {0, 0}, clip);
  const rect r = clip_source(*this, source, {0, 0}, clip);
  if (r.empty()) return;
  for_each_stripe(r.y, r.y + r.height, period, progress, [&](std::int32_t top, std::int32_t bottom) {
    const rect band{r.x, top, r.width, bottom - top};
    // The band is part of a region already clipped to both images, so the rows are walked without
    // clipping again.
    walk_rows(*this, source, band, {0, 0}, [](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
      std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
    });
  });
}

void image_buffer::copy_column_stripes(const image_buffer& source, std::int32_t period, std::int32_t progress,
                                       const rect* clip) {
  if (period == 0 || progress <= 0) return;
  if (progress >= (period < 0 ? -std::int64_t{period} : period)) return copy(source, {0, 0}, clip);
  const rect r = clip_source(*this, source, {0, 0}, clip);
  if (r.empty()) return;
  // The stripes are the same in every row: found once, then each row is
  // copied run by run in a plain loop (a call per short run costs more than
  // the copy).
  const std::vector<std::pair<std::int32_t, std::int32_t>> runs = column_runs(r, period, progress);
  walk_rows(*this, source, r, {0, 0}, [&](std::uint32_t* d, const std::uint32_t* s, std::int32_t) {
    // The same offsets serve both pointers, because the source lies at (0, 0) and both start at
    // column r.x.
    for (const auto& [a, b] : runs)
      for (std::int32_t i = a; i < b; ++i) d[i] = s[i];
  });
}

void image_buffer::copy_stripes_over(const image_buffer& gaps, const image_buffer& stripes, bool rows,
                                     std::int32_t period, std::int32_t progress, const rect* clip) {
  const rect r = clip_source(*this, gaps, {0, 0}, clip);
  const bool partial = period != 0 && progress > 0 && progress < (period < 0 ? -std::int64_t{period} : period);
  // Unless both images cover the same region, the two steps it stands for.
  if (!partial || r.empty() || clip_source(*this, stripes, {0, 0}, clip) != r) {
    // The stripe copy handles the limits itself: progress 0 leaves the gaps image alone, and
    // progress of |period| or more copies stripes over it. Where the two images differ in size,
    // each pixel keeps what the later step leaves there.
    copy(gaps, {0, 0}, clip);
    if (rows)
      copy_row_stripes(stripes, period, progress, clip);
    else
      copy_column_stripes(stripes, period, progress, clip);
    return;
  }
  if (rows) {
    // y is the first row not yet written. For rows 0 to 19 with period 8 and progress 3, stripes
    // fill 0-2, 8-10 and 16-18, and gaps fill the rows between them and row 19.
    std::int32_t y = r.y;
    auto rows_from = [&](const image_buffer& source, std::int32_t top, std::int32_t bottom) {
      // top may equal bottom, when a stripe starts right at y or ends the region; copy drops the
      // empty band.
      const rect band{r.x, top, r.width, bottom - top};
      copy(source, {0, 0}, &band);
    };
    for_each_stripe(r.y, r.y + r.height, period, progress, [&](std::int32_t top, std::int32_t bottom) {
      rows_from(gaps, y, top);
      rows_from(stripes, top, bottom);
      y = bottom;
    });
    // The rows behind the last stripe, which no callback covers.
    rows_from(gaps, y, r.y + r.height);
    return;
  }
  // A mask of the stripes, made once, picks each pixel of a row: a plain
  // select the compiler vectorizes, where short runs of loops would not be.
  std::vector<std::uint32_t> mask(static_cast<std::size_t>(r.width), 0);
  for (const auto& [a, b] : column_runs(r, period, progress)) std::fill(mask.begin() + a, mask.begin() + b, ~0u);
  std::uint32_t* d = pixel_at(r.x, r.y);
  // Both sources lie at (0, 0), so the destination's coordinates apply to all three images.
  const std::uint32_t* g = gaps.pixel_at(r.x, r.y);
  const std::uint32_t* s = stripes.pixel_at(r.x, r.y);
  for (std::int32_t y = 0; y < r.height; ++y, d += pitch_, g += gaps.pitch(), s += stripes.pitch())
    select_row(d, g, s, mask.data(), r.width);
}

}  // namespace vespra
