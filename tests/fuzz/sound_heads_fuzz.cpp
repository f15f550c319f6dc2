// Any bytes as the head of each raw sound format, with the file's own size or
// any 64-bit size: a plan is refused, or its header and range make a WAVE file
// whose RIFF size is its length less 8, within 32 bits, from bytes the file holds.
#include "converter/extractors/sound_heads.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void check(const qm::sound_plan& p, std::uint64_t size, std::size_t header_size) {
  if (p.refusal != qm::sound_plan::none) {
    if (!p.header.empty()) std::abort();
    return;
  }
  if (p.header.size() != header_size || std::memcmp(p.header.data(), "RIFF", 4) != 0) std::abort();
  if (p.data_start > p.data_end || p.data_end != size) std::abort();
  const std::uint64_t data = p.data_end - p.data_start;
  const std::uint64_t written = p.transform.kind == qm::range_transform::doubled ? 2 * data : data;
  const std::uint64_t total = p.header.size() + written;
  if (total - 8 != le32(p.header, 4) || total > 0xFFFFFFFFull + 8) std::abort();
  if (header_size == 44 && le32(p.header, 40) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> head(data, size);
  std::uint64_t file_size = size;
  if (size >= 9 && (data[0] & 1)) {
    // A size the head alone does not have: near 4 GB and past it too.
    std::uint64_t v = 0;
    std::memcpy(&v, data + 1, 8);
    file_size = size + (v % (std::uint64_t{1} << 34));
  }
  check(qm::plan_px_sound(file_size, false), file_size, 44);
  check(qm::plan_px_sound(file_size, true), file_size, 44);
  check(qm::plan_xpcm_sound(head, file_size), file_size, 44);
  check(qm::plan_yav_sound(head, file_size), file_size, 40);
  check(qm::plan_str_sound(file_size), file_size, 44);
  return 0;
}
