/*
 * Turns an ordinary BMP or PNG into a disguised one by altering or prefixing its first bytes and
 * leaving the remainder intact. Functions that change bytes in place work on their own copy and
 * stop at the end of a short input.
 */
#include "tests/support/converter/image_head_writers.h"

#include "converter/extractors/image_heads_format.h"
#include "tests/support/shared/mixed_data.h"

#include <algorithm>

namespace test_support {

namespace heads = qm::image_heads_format;

bytes bbm_from_bmp(bytes bmp) {
  for (std::size_t i = 0; i < heads::bbm_head_size && i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(~bmp[i]);
  return bmp;
}

bytes zbm_content_from_bmp(bytes bmp) {
  for (std::size_t i = 0; i < heads::zbm_inverted_size && i < bmp.size(); ++i)
    bmp[i] = static_cast<std::uint8_t>(~bmp[i]);
  return bmp;
}

bytes ggf_from_bmp(const bytes& bmp, std::uint32_t seed) {
  bytes out = pattern_bytes(heads::ggf_prefix_size, seed);
  out.insert(out.end(), bmp.begin(), bmp.end());
  return out;
}

bytes lmb_from_bmp(bytes bmp) {
  // Writes 0xA5, 0xA6 and so on, which differ from the "BM" they replace.
  for (std::size_t i = 0; i < heads::lmb_head_size && i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(0xA5 + i);
  return bmp;
}

bytes mgf_from_png(const std::string& png, std::uint32_t seed) {
  bytes out(png.begin(), png.end());
  const bytes junk = pattern_bytes(heads::mgf_head_size, seed);
  // The length stays that of the PNG, even when it is shorter than the head.
  std::copy_n(junk.begin(), std::min(junk.size(), out.size()), out.begin());
  return out;
}

}  // namespace test_support
