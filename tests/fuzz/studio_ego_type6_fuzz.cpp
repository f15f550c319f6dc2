// Any bytes after "PAK0" as a Studio e･go! Type-6 archive: refused with a
// format_error, or one member per file entry the bytes hold, each name a folder
// name and a file name of at most 255 bytes.
#include "converter/extractors/studio_ego.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> archive = {'P', 'A', 'K', '0'};
  archive.insert(archive.end(), data, data + size);
  try {
    const auto members = qm::read_studio_ego_pak0_type6(qm::byte_reader(archive));
    if (members.size() > archive.size() / 16) std::abort();
    for (const auto& m : members)
      if (m.name.size() > 255 + 1 + 255) std::abort();
  } catch (const qm::format_error&) {
  }
  return 0;
}
