// Any bytes as a "morapkDx" pack, and each packed member unpacked as the worker does: the reader either refuses them
// with a format_error or returns members that the bytes could describe, never reading outside them.
#include "converter/extractors/magic_archives.h"
#include "converter/toolkit/lzss.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const auto members = qm::read_morapk_index(qm::byte_reader(bytes));
    if (members.size() > size / 268) std::abort();
    std::vector<std::uint8_t> out;
    for (const auto& p : members) {
      const auto& m = p.stored;
      if (m.start >= size) continue;
      const auto source = bytes.subspan(m.start, std::min<std::uint64_t>(m.end, size) - m.start);
      if (p.unpacked > qm::lzss_max_output(source.size())) continue;
      out.assign(p.unpacked, 0);
      if (qm::lzss_decode(qm::lzss_classic, source, out).produced > p.unpacked) std::abort();
    }
  } catch (const qm::format_error&) {
  }
  return 0;
}
