// circus's voice packs (".dat"): a count and (name field, offset) entries; the name
// width depends on the title.
#pragma once

#include "converter/extractors/member_output.h"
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

// Voice pack ".dat": a count, then (name field, offset); a member runs to the next one's
// offset, the last to the end of the archive.
std::vector<indexed_member> read_circus_voice_index(byte_reader r, std::size_t name_width);
// Name widths by command id; 0 for ids that have none.
std::size_t circus_name_width(int command);

// ---- Worker: nonzero when done ----

int extract_circus_voice_pack(platform::ui& owner, const command_args& args);

}  // namespace qm
