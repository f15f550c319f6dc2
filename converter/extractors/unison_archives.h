// UNiSON SHIFT's ".vct" archives (BGM･SE and voice): a count and 32-byte entries
// whose names are blank-padded fields.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/extractors/unison_archives_format.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ---- Index reader ----

// ".vct": a count, then 32-byte entries (name field 24, offset, size).
std::vector<indexed_member> read_unison_shift_index(byte_reader r, unison_archives_format::unison_shift_layout layout);
// The name of a 24-byte field: blanks dropped, a "." before the last four characters.
std::string unison_shift_member_name(std::span<const std::uint8_t> field);

// ---- Worker: nonzero when done ----

int extract_unison_shift_bgm_se(platform::ui& ui, const command_args& args);
int extract_unison_shift_voice(platform::ui& ui, const command_args& args);

}  // namespace qm
