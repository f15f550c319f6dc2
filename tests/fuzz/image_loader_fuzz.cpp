// Any bytes as a BMP and as a PNG file. The loaders must stay inside the
// file and the image, answer false for what they refuse, and on success
// give an image of the size limits they promise. An odd first byte builds a
// PNG from the rest as chunks with correct CRCs, so that the search gets
// past the checksums into the decoder.
// Build with scripts/fuzz.
#include "runner/graphics/image_loader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// Each chunk: 4 type bytes, a 2-byte length (cut to what is left), the data.
std::string png_from_chunks(std::string_view in) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  while (in.size() >= 6) {
    const std::string_view type = in.substr(0, 4);
    std::size_t length = static_cast<unsigned char>(in[4]) | static_cast<unsigned char>(in[5]) << 8;
    in.remove_prefix(6);
    if (length > in.size()) length = in.size();
    const std::string_view data = in.substr(0, length);
    in.remove_prefix(length);
    put_be32(out, static_cast<std::uint32_t>(length));
    const std::size_t body = out.size();
    out.append(type);
    out.append(data);
    put_be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + body),
                                                   static_cast<uInt>(out.size() - body))));
  }
  return out;
}

template <class Loader>
void load(std::string_view bytes, std::int32_t max_side) {
  vespra::file_data file;
  file.bytes.append(bytes);
  vespra::image_buffer image;
  Loader loader(&file, &image);
  if (!loader.load()) return;
  if (!image.has_pixels() || image.width() > max_side || image.height() > max_side) std::abort();
  // Every pixel is there to be read.
  std::uint32_t sum = 0;
  for (std::int32_t y = 0; y < image.height(); ++y) sum += *image.pixel_at(image.width() - 1, y);
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    load<vespra::png_image_loader>(png_from_chunks(rest), vespra::image_buffer::max_side);
  } else {
    load<vespra::bmp_image_loader>(rest, 4096);
    load<vespra::png_image_loader>(rest, vespra::image_buffer::max_side);
  }
  return 0;
}
