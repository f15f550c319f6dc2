// GIFT's ".pak" game data: a flat index of 64-byte records, the data after them.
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

// ".pak": count N at 56 of record 0, records 1 to N-1 of 64 bytes; data after the N records.
std::vector<indexed_member> read_gift_index(byte_reader r);

// ---- Worker: nonzero when done ----

int extract_gift_gamedata(platform::ui& ui, const command_args& args);

}  // namespace qm
