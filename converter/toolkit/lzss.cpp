#include "converter/toolkit/lzss.h"

namespace qm {

int decode_lzss(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& output, std::size_t length,
                bool allocate) {
  if (length == 0) return lzss_nothing;
  // No header may make us allocate more than its source could ever fill.
  if (length > lzss_max_output(source.size())) return lzss_too_large;
  if (allocate)
    output.assign(length, 0);
  else if (output.size() < length)
    return lzss_no_room;
  const auto res = lzss_decode(lzss_classic, source, std::span<std::uint8_t>(output.data(), length));
  return res.produced == length ? lzss_ok : lzss_truncated;
}

}  // namespace qm
