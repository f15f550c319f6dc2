// August's ".nsa" archives (PrincessHoliday, はにはに): NUL-ended names and
// big-endian positions; はにはに may decode its Ogg members to WAVE.
#pragma once

#include "converter/extractors/august_nsa_archives_format.h"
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

// ".nsa": NUL-ended names with big-endian positions; each member is one byte longer than
// its stored size.
std::vector<indexed_member> read_august_index(byte_reader r, august_nsa_archives_format::august_layout layout);

// ---- Workers: nonzero when done ----

int extract_august_nsa(platform::ui& ui, const command_args& args);
int extract_hanihani_nsa(platform::ui& ui, const command_args& args);

}  // namespace qm
