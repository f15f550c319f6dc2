// Milkyway's Witch ".arc": entries of variable length up to a fixed end of the index.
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

// ".arc": entries from 16 (32 bytes skipped, size, offset, name); the entry that reaches
// the end of the index table is not a member.
std::vector<indexed_member> read_witch_index(byte_reader r);

// ---- Worker: nonzero when done ----

int extract_milkyway_witch_archive(platform::ui& owner, const command_args& args);

}  // namespace qm
