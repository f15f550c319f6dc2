// すたじお緑茶's ".uni" game data: 268-byte entries; "ov" members are Ogg Vorbis and
// are decoded to WAVE.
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

// ".uni": count at 12, 268-byte entries from 16 (name field 256, offset, size).
std::vector<indexed_member> read_ryokucha_index(byte_reader r);

// ---- Worker: nonzero when done ----

int extract_ryokucha_uni(platform::ui& owner, const command_args& args);

}  // namespace qm
