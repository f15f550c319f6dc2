// Studio e･go!'s ".dat" archives in three generations: the name-list archive
// (names inline, the index ending where the first member begins) and the
// "PAK0" archive in its Type-5 and Type-6 forms (number tables first, then the
// names; Type-6 with a folder table). Members are copied as stored, with the
// archive's folders made under the output folder.
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/extractors/studio_ego_format.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

// ---- Index readers ------------------------------------------------------------------
// Each throws format_error where its index does not fit the file.

std::vector<indexed_member> read_studio_ego_name_list(byte_reader r, studio_ego_format::name_list_variant variant);

// True when the archive begins with "PAK0".
bool is_studio_ego_pak0(std::span<const std::uint8_t> archive);
std::vector<indexed_member> read_studio_ego_pak0_type5(byte_reader r);
// Names come joined to their folder's name with "\".
std::vector<indexed_member> read_studio_ego_pak0_type6(byte_reader r);

// ---- Workers ------------------------------------------------------------------------
// Nonzero = done.

int extract_studio_ego_early(platform::ui& ui, const command_args& args);
int extract_studio_ego_twinway(platform::ui& ui, const command_args& args);
int extract_studio_ego_type2(platform::ui& ui, const command_args& args);
int extract_studio_ego_type3(platform::ui& ui, const command_args& args);
int extract_studio_ego_pak0_type5(platform::ui& owner, const command_args& args);
int extract_studio_ego_pak0_type6(platform::ui& owner, const command_args& args);

}  // namespace qm
