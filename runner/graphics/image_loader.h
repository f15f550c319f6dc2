// Image file loaders: a BMP decoder of our own and PNG through libpng. Each
// reads one whole in-memory file into an image buffer of 32-bit pixels. A
// failure is logged as one "exception : " line and answered with false;
// nothing is thrown out of load.
#pragma once

#include "runner/core/file_data.h"
#include "runner/graphics/image_buffer.h"

#include <cstdint>

namespace vespra {

class image_loader {
 public:
  // Neither is owned; the source is read from its position.
  image_loader(file_data* source, image_buffer* target) : source_(source), target_(target) {}
  virtual ~image_loader() = default;
  image_loader(const image_loader&) = delete;
  image_loader& operator=(const image_loader&) = delete;

  // True on success: the target then has the image's size and every pixel
  // written. On failure it may be created and partly written.
  virtual bool load() = 0;

  // Whether exactly n bytes came from the source.
  bool read_exact(void* bytes, std::uint32_t n) { return source_->read(bytes, n) == n; }

 protected:
  file_data* source_;
  image_buffer* target_;
};

// Windows bitmaps: 1, 2, 4, 8, 16, 24 and 32 bits per pixel, plain or with
// bit fields, rows bottom-up or top-down, sides 1 to 4096. Pixels are opaque.
class bmp_image_loader final : public image_loader {
 public:
  using image_loader::image_loader;
  bool load() override;

 private:
  void decode();
};

// Any PNG; the alpha sample (or tRNS) becomes the pixel's top byte as it is.
class png_image_loader final : public image_loader {
 public:
  using image_loader::image_loader;
  bool load() override;
};

}  // namespace vespra
