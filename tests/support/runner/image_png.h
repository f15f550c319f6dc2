// Runner images as PNG files and back, for golden pictures and for looking
// at a failed test's output: 8-bit RGBA with the alpha sample equal to the
// pixel's transparency byte T, as the runner's loader reads it. The PNG is
// written by shared/picture_files; this file only adds the runner's image.
#pragma once

#include "runner/graphics/image_buffer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

std::string png_from_image(const vespra::image_buffer& image);
void save_image_png(const vespra::image_buffer& image, const std::filesystem::path& path);
// False when the bytes are not a PNG libpng reads.
bool image_from_png(std::string_view png, vespra::image_buffer& image);

// The image's pixels, top row first, without the pitch.
std::vector<std::uint32_t> pixels_of(const vespra::image_buffer& image);
// An image of the given size holding those pixels.
void set_pixels(vespra::image_buffer& image, std::int32_t width, std::int32_t height,
                const std::vector<std::uint32_t>& pixels);

}  // namespace test_support
