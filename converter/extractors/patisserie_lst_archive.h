// patisserie's archives: the names in a ".lst" text, the records in the ".bin"
// beside it. Members are written in append mode, so that records of one name
// in one run end up in one file.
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

// ".lst": one name per line, line ends (CR LF or LF) cut, empty lines left out.
std::vector<std::string> read_patisserie_names(std::span<const std::uint8_t> lst);
// ".bin": records from the position at 12, one per name, for as many names as the file
// has records; `names` bounds the walk. Names are left empty.
std::vector<indexed_member> read_patisserie_records(byte_reader bin, std::size_t names);

// ---- Workers: nonzero when done ----

int extract_patisserie_lst_archive(platform::ui& ui, const command_args& args);

}  // namespace qm
