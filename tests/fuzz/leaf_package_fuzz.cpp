// Any bytes as a ".a" package under each keyword's layout: the index reader
// refuses them or returns entries the bytes hold, and each member then goes
// through the name rules, the raw-picture check and writer and the sound
// header as the extractor would take it, never reading outside the package.
#include "converter/extractors/leaf_package.h"

#include "converter/extractors/leaf_package_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  const std::span<const std::uint8_t> bytes(data, size);
  for (const char* keyword : {"uta_de", "uta_mp", "uta_eg", "uta_se"}) {
    const qm::leaf_package_layout* layout = qm::find_leaf_package(keyword);
    qm::leaf_package_index index;
    try {
      index = qm::read_leaf_package_index(qm::byte_reader(bytes), layout->fixed_count ? layout->fixed_count : 65535,
                                          layout->data_base);
    } catch (const qm::format_error&) {
      continue;
    }
    if (index.members.size() * qm::leaf_package_format::package_entry_size > size) std::abort();
    for (const auto& m : index.members) {
      (void)qm::leaf_member_file_name(layout->handling, m.name);
      if (m.start >= size || m.end <= m.start) continue;
      const std::uint64_t end = m.end < size ? m.end : size;
      const auto member = bytes.subspan(m.start, end - m.start);
      for (auto form : {qm::leaf_raw_form::indexed8, qm::leaf_raw_form::pixels32})
        if (qm::leaf_raw_bmp_fits(member, form) && !qm::write_leaf_raw_bmp(sink, member, form)) std::abort();
      if (member.size() >= qm::leaf_package_format::se_header_size)
        (void)qm::leaf_sound_header(member, member.size() - qm::leaf_package_format::se_header_size);
    }
  }
  return 0;
}
