// The layout of UNiSON SHIFT's ".vct": what its reader and the tests' writer agree on.
#pragma once

#include <cstddef>

namespace qm::unison_archives_format {

struct unison_shift_layout {
  std::size_t count_at;
  std::size_t entries_at;
};
inline constexpr unison_shift_layout unison_shift_bgm_se{4, 8};
inline constexpr unison_shift_layout unison_shift_voice{16, 20};

// Entry: blank-padded name field, offset, size.
inline constexpr std::size_t entry = 32;
inline constexpr std::size_t name = 24;

}  // namespace qm::unison_archives_format
