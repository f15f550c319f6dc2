// Any bytes as a LostPassage archive: the header is accepted only when its
// entries lie in the bytes, and each member's output is no larger than its
// unpacked size nor than its data can make.
#include "converter/extractors/lost_passage_archive.h"
#include "converter/toolkit/lzss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  qm::pack_stream stream;
  if (qm::open_lostpassage_archive(bytes, stream) != qm::pack_ok) return 0;
  const qm::pack_layout& l = stream.layout;
  if (l.count == 0 || l.first + l.count * l.step > size) std::abort();
  for (std::uint64_t i = 0; i < l.count && i < 64; ++i) {
    qm::pack_listing_record record;
    std::uint32_t method = 0;
    std::uint64_t position = 0;
    if (qm::read_lostpassage_entry(&method, &position, stream, record, l.first + i * l.step) != qm::pack_ok)
      std::abort();  // the header check put every entry inside the bytes
    std::vector<std::uint8_t> out;
    qm::pack_sink sink;
    qm::open_pack_sink(out, sink);
    qm::extract_lostpassage_member(stream, record, method, position, sink);
    qm::commit_pack_sink(sink);
    if (out.size() > record.unpacked_size) std::abort();
    if (out.size() > qm::lzss_max_output(size)) std::abort();
  }
  return 0;
}
