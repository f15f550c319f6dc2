// Any bytes as a RepiPack archive: the probe recognises a layout only when its
// table lies in the bytes, every entry reads inside them, and each member's
// output is no larger than its unpacked size nor than its data can make.
#include "converter/extractors/repipack_archive.h"

#include "converter/toolkit/lzss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  qm::pack_stream stream;
  if (qm::open_repipack_archive(bytes, stream) != qm::pack_ok) return 0;
  const qm::pack_layout& l = stream.layout;
  if (l.first + l.count * l.step > size) std::abort();
  // Enough entries to reach every code path; a long table only repeats them.
  for (std::uint64_t i = 0; i < l.count && i < 64; ++i) {
    qm::pack_listing_record record;
    std::uint32_t mode = 0;
    std::uint64_t position = 0;
    if (qm::read_pack_entry(record, stream, &mode, &position, l.first + i * l.step) != qm::pack_ok) continue;
    std::vector<std::uint8_t> out;
    qm::pack_sink sink;
    qm::open_pack_sink(out, sink);
    qm::extract_pack_member(stream, record, mode, position, sink);
    qm::commit_pack_sink(sink);
    if (out.size() > record.unpacked_size) std::abort();
    if (out.size() > qm::lzss_max_output(size)) std::abort();
  }
  return 0;
}
