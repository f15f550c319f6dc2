// One member through the pack layer from memory into memory. The leading bytes
// pick the cipher type, the data mode and the two sizes; the rest is the
// member's data. Raw members come out exactly as long as the data they have;
// LZ members never longer than their unpacked size or their input can make;
// a data mode other than 1 and 2 writes nothing.
#include "converter/extractors/repipack_archive.h"
#include "converter/toolkit/lzss.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  const std::uint32_t cipher = data[0] & 3;
  const std::uint32_t mode = data[1] & 3;
  const bool raw = data[2] & 1;
  // Sizes up to 16 MB, so that "more than the data" is common and cheap.
  const std::uint64_t stored = (static_cast<std::uint64_t>(data[3]) << 16 | data[4] << 8 | data[5]) & 0xFFFFFF;
  const std::uint64_t unpacked = raw ? stored : (stored ^ static_cast<std::uint64_t>(data[6]) << 12);
  const std::span<const std::uint8_t> member(data + 7, size - 7);

  qm::pack_stream stream;
  stream.data = member;
  stream.layout.cipher = cipher;
  qm::pack_listing_record record;
  record.stored_size = stored;
  record.unpacked_size = unpacked;
  std::vector<std::uint8_t> out;
  qm::pack_sink sink;
  qm::open_pack_sink(out, sink);
  const qm::pack_status s = qm::extract_pack_member(stream, record, mode, 0, sink);
  qm::commit_pack_sink(sink);

  if (mode != 1 && mode != 2) {
    if (s != qm::pack_unrecognised || !out.empty()) std::abort();
    return 0;
  }
  if (stored == unpacked) {
    if (out.size() != std::min<std::uint64_t>(stored, member.size())) std::abort();
    if ((s == qm::pack_ok) != (stored <= member.size())) std::abort();
  } else {
    if (out.size() > unpacked || out.size() > qm::lzss_max_output(std::min<std::uint64_t>(stored, member.size())))
      std::abort();
    if (s == qm::pack_ok && out.size() != unpacked) std::abort();
  }
  return 0;
}
