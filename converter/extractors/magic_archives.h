// Archives that begin with a magic text: Cafe LittleWish's ".hed"/".pac"
// pair, the "morapkDx" pack (members stored or LZSS-packed), CherrySoft's
// "MYK00" and "CHE00" archives and feng's "YKC001" archive (music named by
// song title and decoded to WAVE as the command asks).
//
// The readers take the archive's bytes and return its members; they throw
// wrong_magic, too_many_members or (for an index that does not fit the file)
// format_error. The workers wrap them with the system's boxes (nonzero = done).
#pragma once

#include "converter/extractors/index_errors.h"
#include "converter/extractors/magic_archives_format.h"
#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// ---- Readers ------------------------------------------------------------------

// The ".hed" index; the ranges are positions in the ".pac". A partial entry at
// the end is not one: its length goes to `cut_bytes` when given (0 when there is none).
std::vector<indexed_member> read_ppac_index(byte_reader hed, std::size_t* cut_bytes = nullptr);
// True when the bytes begin with `magic`, ASCII case folded.
bool has_magic_nocase(byte_reader r, std::string_view magic);

struct packed_member {
  indexed_member stored;       // the stored bytes
  std::uint64_t unpacked = 0;  // equal to the stored size: kept as is
};
std::vector<packed_member> read_morapk_index(byte_reader r);

enum class cherrysoft_magic { ok, unsupported, invalid };
// The first five bytes against "MYK00" (family "MYK") or "CHE00" ("CHE"):
// ok, holding the family but another version, or neither.
cherrysoft_magic check_cherrysoft_magic(byte_reader r, std::string_view family);
// The index after the magic has been checked.
std::vector<indexed_member> read_cherrysoft_index(byte_reader r);

// The entries up to the end of the file; a partial entry there is not one: its
// length goes to `cut_bytes` when given (0 when there is none).
std::vector<indexed_member> read_ykc_index(byte_reader r, std::size_t* cut_bytes = nullptr);

// The song-title name of a YKC001 music member (CP932), or "" when its name
// holds none of the patterns; `wave` picks ".wav" over ".ogg".
std::string ykc_titled_name(std::string_view cp932_name, bool wave);

// ---- Workers ------------------------------------------------------------------

int extract_cafe_littlewish_pac(platform::ui& ui, const command_args& args);
int extract_morapk_pack(platform::ui& owner, const command_args& args);
int extract_cherrysoft_myk_archive(platform::ui& ui, const command_args& args);
int extract_cherrysoft_che_archive(platform::ui& ui, const command_args& args);
// Commands 40243 (titles 0, WAVE 0), 40249 (0, 1), 40247 (1, 0), 40248 (1, 1).
int extract_feng_ykc_archive(platform::ui& owner, const command_args& args, int titles, int wave, int reserved);

}  // namespace qm
