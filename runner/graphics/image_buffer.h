// The runner's one pixel surface: a 32-bit image in memory, rows top-down,
// and the raster operations the realizer, the compositor and the message
// imager draw with.
//
// A pixel is T<<24 | R<<16 | G<<8 | B. T is transparency: 0 opaque, 255 clear.
// Where T weighs a blend it counts as T + (T + 1) / 256, so 255 shows nothing
// of its layer; blends write T 0.
//
// Every operation clips to its images and never fails: coordinates outside
// the image, negative or near the 32-bit limits, and empty rectangles (width
// or height 0 or less) simply draw less or nothing. A null rectangle means the
// whole image. Only create allocates, and only create can throw.
#pragma once

#include "runner/core/script_value.h"

#include <cstdint>
#include <memory>

namespace vespra {

class image_buffer {
 public:
  // Larger images are refused, as a failed allocation.
  static constexpr std::int32_t max_side = 16384;
  static constexpr std::int64_t max_area = std::int64_t{64} << 20;

  image_buffer() = default;
  image_buffer(const image_buffer&) = delete;
  image_buffer& operator=(const image_buffer&) = delete;

  // Frees the pixel block; the sizes stay.
  void destroy() { pixels_.reset(); }
  // Frees the pixel block and forgets the sizes.
  void reset();
  // Makes the image width x height, reusing the block when it is large
  // enough (the old pixels then mean nothing), filled with colour when fill
  // is set. Throws std::bad_alloc ("bad allocation") for a negative or too
  // large size or a failed allocation; the image is then unchanged.
  bool create(std::int32_t width, std::int32_t height, bool fill = false, std::uint32_t colour = 0);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t pitch() const { return pitch_; }
  std::int32_t capacity() const { return capacity_; }
  std::uint32_t* pixels() { return pixels_.get(); }
  const std::uint32_t* pixels() const { return pixels_.get(); }
  bool has_pixels() const { return pixels_ != nullptr && width_ > 0 && height_ > 0; }
  rect bounds() const { return {0, 0, width_, height_}; }

  // No bounds check: callers pass clipped coordinates.
  std::uint32_t* pixel_at(std::int32_t x, std::int32_t y) { return pixels_.get() + x + std::int64_t{y} * pitch_; }
  const std::uint32_t* pixel_at(std::int32_t x, std::int32_t y) const {
    return pixels_.get() + x + std::int64_t{y} * pitch_;
  }

  void fill(std::uint32_t colour, const rect* area = nullptr);
  // Colour laid through the mask's transparency (mask placed at `at`).
  void tint_through_mask(std::uint32_t colour, const image_buffer& mask, point at, const rect* clip = nullptr);
  // Colour laid over the area at one transparency (0 opaque .. 255 invisible).
  void blend_colour(std::uint32_t colour, std::int32_t transparency, const rect* area = nullptr);
  void add_offset(std::int32_t red, std::int32_t green, std::int32_t blue, const rect* area = nullptr);
  // Grey (the mean of the channels), then a signed offset per channel.
  void grey_offset(std::int32_t red, std::int32_t green, std::int32_t blue, const rect* area = nullptr);
  // Of each band of |period| rows (counted from the image's top), the first
  // `progress` rows (period > 0) or the last (period < 0) are filled.
  void fill_row_stripes(std::uint32_t colour, std::int32_t period, std::int32_t progress, const rect* area = nullptr);
  void fill_column_stripes(std::uint32_t colour, std::int32_t period, std::int32_t progress,
                           const rect* area = nullptr);

  // The source pixel for destination (x, y) is source (x - at.x, y - at.y).
  void copy(const image_buffer& source, point at, const rect* clip = nullptr);
  // The source scaled into target (nearest pixel).
  void stretch_copy(const image_buffer& source, const rect& target, const rect* clip = nullptr);
  void masked_blit(const image_buffer& source, const image_buffer& mask, point at, const rect* clip = nullptr);
  void alpha_blit(const image_buffer& source, point at, const rect* clip = nullptr);
  // Each colour bit from the source where the source's T bit is clear, else
  // from the destination.
  void select_blit(const image_buffer& source, point at, const rect* clip = nullptr);
  // weight is how much of the destination remains (0 .. 255).
  void cross_fade(const image_buffer& source, std::int32_t weight, point at, const rect* clip = nullptr);
  // Source placed at (0, 0); bands as in the stripe fills.
  void copy_row_stripes(const image_buffer& source, std::int32_t period, std::int32_t progress,
                        const rect* clip = nullptr);
  void copy_column_stripes(const image_buffer& source, std::int32_t period, std::int32_t progress,
                           const rect* clip = nullptr);
  // copy(gaps) and then the row or column stripe copy of `stripes`, with
  // each pixel written once where both images cover the same region.
  void copy_stripes_over(const image_buffer& gaps, const image_buffer& stripes, bool rows, std::int32_t period,
                         std::int32_t progress, const rect* clip = nullptr);

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t pitch_ = 0;
  std::int32_t capacity_ = 0;
  std::unique_ptr<std::uint32_t[]> pixels_;
};

// A transparency byte as a blending weight: 0..254 stay, 255 counts as 256.
constexpr std::uint32_t transparency_weight(std::uint32_t t) { return t + (t + 1) / 256; }

}  // namespace vespra
