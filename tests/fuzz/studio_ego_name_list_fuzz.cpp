// Any bytes as a Studio e･go! name-list archive: the first byte picks the variant.
// The walk ends (refused, or at the first member's offset) and its names fit
// their 127-byte buffers.
#include "converter/extractors/studio_ego.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fmt = qm::studio_ego_format;
  static constexpr fmt::name_list_variant variants[] = {fmt::early, fmt::twinway, fmt::type2, fmt::type3};
  if (size == 0) return 0;
  try {
    const auto members = qm::read_studio_ego_name_list(
        qm::byte_reader(std::span<const std::uint8_t>(data + 1, size - 1)), variants[data[0] % 4]);
    if (members.empty() || members.size() > size) std::abort();
    for (const auto& m : members)
      if (m.name.size() < fmt::name_min || m.name.size() > fmt::name_max) std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
