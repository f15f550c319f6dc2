// Any bytes as an LZSS stream with a claimed output length taken from its
// first four bytes: the decoder never reads or writes out of bounds, never
// accepts a length its source cannot make, and a length it accepts comes out
// whole or is reported as truncated. The same bytes then go through the byte
// reader as an index of names.
#include "converter/toolkit/lzss.h"

#include "converter/toolkit/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t claimed = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                                static_cast<std::uint32_t>(data[2]) << 16;
  const std::span<const std::uint8_t> source(data + 4, size - 4);
  std::vector<std::uint8_t> out;
  const int r = qm::decode_lzss(source, out, claimed, true);
  if (claimed == 0 && r != qm::lzss_nothing) std::abort();
  if (claimed > qm::lzss_max_output(source.size()) && r != qm::lzss_too_large) std::abort();
  if ((r == qm::lzss_ok || r == qm::lzss_truncated) && out.size() != claimed) std::abort();

  qm::byte_reader reader(std::span<const std::uint8_t>(data, size));
  try {
    const std::uint32_t count = reader.le32();
    for (std::uint32_t i = 0; i < count; ++i) {
      reader.name_to_zero(data[3] + 1u);
      const std::uint32_t offset = reader.le32();
      if (reader.holds(offset, reader.be16())) reader.sub(offset % (size + 1), 0);
    }
  } catch (const qm::format_error&) {
  }
  return 0;
}
