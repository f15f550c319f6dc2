// Any bytes as a PDT10 file (the magic put in front when missing, so the
// decoder itself is reached): it never reads or writes out of bounds, never
// allocates beyond what the data can make, and a decoded image has exactly
// the block its size asks for.
#include "converter/extractors/pdt10_images.h"
#include "converter/extractors/pdt10_images_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  if (size >= qm::pdt10_images_format::magic.size() && (data[0] & 1))
    std::copy(qm::pdt10_images_format::magic.begin(), qm::pdt10_images_format::magic.end(), file.begin());
  // Small sides keep each run fast; the bounds are the decoder's own.
  if (file.size() >= qm::pdt10_images_format::header_size && (data[0] & 2)) {
    file[qm::pdt10_images_format::width_offset + 2] = file[qm::pdt10_images_format::width_offset + 3] = 0;
    file[qm::pdt10_images_format::height_offset + 2] = file[qm::pdt10_images_format::height_offset + 3] = 0;
  }
  qm::bmp_image image;
  const int r = qm::decode_pdt10_image(file, image);
  if (r == qm::pdt10_ok) {
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (pixels == 0 || pixels > 8 * (file.size() - qm::pdt10_images_format::header_size)) std::abort();
    if (!image.pixels || image.block_bytes() != pixels * 3) std::abort();
    std::uint32_t pixel_bytes = 0;
    const auto header = qm::build_bmp_header(image, pixel_bytes);
    if (pixel_bytes != image.file_row_bytes() * image.height || header[0] != 'B') std::abort();
  } else if (image.pixels) {
    std::abort();
  }
  return 0;
}
