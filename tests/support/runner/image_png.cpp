/*
 * Converts between runner images and PNG bytes by way of a plain list of 32-bit pixels with no
 * gaps between rows. Writing flattens the image and hands the list to the shared encoder; reading
 * has libpng decode into such a list, which is then copied into a newly created image.
 */
#include "tests/support/runner/image_png.h"

#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/whole_file.h"

#include <png.h>

#include <cstring>

namespace test_support {

std::string png_from_image(const vespra::image_buffer& image) {
  return png_from_pixels(image.width(), image.height(), pixels_of(image));
}

void save_image_png(const vespra::image_buffer& image, const std::filesystem::path& path) {
  write_text(path, png_from_image(image));
}

bool image_from_png(std::string_view png, vespra::image_buffer& image) {
  png_image desc{};
  desc.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&desc, png.data(), png.size())) return false;
  // On a little-endian machine these bytes read as 0xAARRGGBB, so alpha lands in the pixel's top
  // byte.
  desc.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(std::size_t{desc.width} * desc.height);
  // The row stride of 0 means tightly packed rows. The caller's image is untouched until decoding
  // has fully succeeded.
  if (!png_image_finish_read(&desc, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&desc);
    return false;
  }
  set_pixels(image, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height), pixels);
  return true;
}

std::vector<std::uint32_t> pixels_of(const vespra::image_buffer& image) {
  std::vector<std::uint32_t> out;
  // An image without pixels gives an empty list.
  if (!image.pixels()) return out;
  out.reserve(std::size_t{static_cast<std::uint32_t>(image.width())} * static_cast<std::uint32_t>(image.height()));
  for (std::int32_t y = 0; y < image.height(); ++y)
    out.insert(out.end(), image.pixel_at(0, y), image.pixel_at(0, y) + image.width());
  return out;
}

void set_pixels(vespra::image_buffer& image, std::int32_t width, std::int32_t height,
                const std::vector<std::uint32_t>& pixels) {
  image.create(width, height);
  if (width == 0) return;
  // The list must hold width * height values, which is not checked; at width 10, row 2 starts at
  // element 20.
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(image.pixel_at(0, y), pixels.data() + std::size_t{static_cast<std::uint32_t>(y)} * width,
                std::size_t{static_cast<std::uint32_t>(width)} * 4);
}

}  // namespace test_support
