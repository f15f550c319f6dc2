// Any bytes as a CAPF archive and as one WPD member: the index is refused or
// fits the bytes, every member range decodes without reading outside its
// member, and a voice never holds more samples than it declares.
#include "converter/extractors/capf_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void decode(std::span<const std::uint8_t> member) {
  const auto voice = qm::decode_wpd_voice(member);
  if (voice && voice->samples.size() > voice->declared) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  decode(bytes);
  if (!qm::is_capf_archive(bytes)) return 0;
  try {
    const auto members = qm::read_capf_index(qm::byte_reader(bytes));
    if (members.size() * 40 > size) std::abort();
    for (const auto& m : members) {
      if (m.start >= size || m.end <= m.start) continue;
      decode(bytes.subspan(m.start, std::min<std::uint64_t>(m.end, size) - m.start));
    }
  } catch (const qm::format_error&) {
  }
  return 0;
}
