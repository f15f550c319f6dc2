// LIBIDO's CG packs (".bid"): 24-byte entries up to the data base.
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

// ".bid": data base B at 0, 24-byte entries from 8 up to B.
std::vector<indexed_member> read_libido_index(byte_reader r);

// ---- Worker: nonzero when done ----

int extract_libido_cg_pack(platform::ui& ui, const command_args& args);

}  // namespace qm
