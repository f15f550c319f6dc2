// Any bytes as a compress-format file (the magic and method put in front when
// the first byte asks for it): expansion never reads or writes out of bounds,
// succeeds with exactly the stated size or hands back nothing, and never
// allocates past what the body can make.
#include "converter/toolkit/lz_expand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  if (size >= qm::szdd_header_size && (data[0] & 1)) {
    std::copy(qm::szdd_magic.begin(), qm::szdd_magic.end(), file.begin());
    file[8] = qm::szdd_method;
    // Mostly sizes the body could make, so that decoding runs to its end.
    if (data[1] & 1) file[12] = file[13] = 0;
  }
  std::vector<std::uint8_t> out;
  const int r = qm::lz_expand(file, out);
  if (!qm::is_szdd(file)) {
    if (r != qm::lz_ok || out != file) std::abort();
    return 0;
  }
  if (r == qm::lz_ok) {
    const std::uint32_t stated = static_cast<std::uint32_t>(file[10]) | static_cast<std::uint32_t>(file[11]) << 8 |
                                 static_cast<std::uint32_t>(file[12]) << 16 |
                                 static_cast<std::uint32_t>(file[13]) << 24;
    if (out.size() != stated || stated > qm::lzss_max_output(file.size() - qm::szdd_header_size)) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  return 0;
}
