// Any bytes as a minori ".pak": the first byte picks the row's layout, the rest
// is the archive as stored. The walk either refuses an entry with a format_error
// or gives members whose names fit the index block, never reading outside it.
#include "converter/extractors/minori.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fmt = qm::minori_format;
  static constexpr fmt::pak_layout layouts[] = {
      fmt::wind_bg,         fmt::wind_chara,   fmt::wind_sys,    fmt::wind_script,    fmt::wind_bgm,
      fmt::wind_se,         fmt::wind_voice,   fmt::soyokaze_bg, fmt::soyokaze_chara, fmt::soyokaze_sys,
      fmt::soyokaze_script, fmt::soyokaze_bgm, fmt::soyokaze_se, fmt::soyokaze_voice,
  };
  if (size == 0) return 0;
  const fmt::pak_layout layout = layouts[data[0] % std::size(layouts)];
  const std::span<const std::uint8_t> archive(data + 1, size - 1);
  const auto block = qm::minori_pak_index_block(archive, layout.index_bytes);
  qm::byte_reader r(block);
  r.seek(fmt::pak_entries_at);
  try {
    for (std::uint32_t i = 0; i < layout.entries; ++i) {
      const auto m = qm::read_minori_pak_entry(r);
      if (m.name.size() >= layout.index_bytes || m.start < layout.index_bytes) std::abort();
    }
  } catch (const qm::format_error&) {
  }
  return 0;
}
