// The LostPassage archives: a scrambled table of named entries with their
// methods (stored or LZSS-coded) and dates, the entry dates read as Japan
// time, and the workers of the sound and image archives. Members go through
// the pack layer (pack_stream.h).
#pragma once

#include "converter/extractors/member_output.h"
#include "converter/extractors/pack_stream.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// One entry after unscrambling.
struct lostpassage_entry {
  std::string name;  // path and name, CP932
  std::uint32_t stored_size = 0;
  std::uint32_t offset = 0;  // from the data base
  std::uint32_t method = 0;
  std::uint32_t unpacked_size = 0;
  std::string date;  // 19 characters
};

// Undoes (and makes) the scrambling of an entry: every byte NOT(its nibbles swapped).
void unscramble_lostpassage_entry(std::span<std::uint8_t> entry);
lostpassage_entry parse_lostpassage_entry(std::span<const std::uint8_t> plain_entry);

// The family's probe (pack_probe): checks the header (12 at 4, a count, its entries
// inside the bytes) and takes the data base from it: 0, 2, or 6 when the bytes are
// shorter than a header.
pack_status probe_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream);
// Opens an archive through the pack stream with that probe: 0, 2, or 6 when the file does
// not open or is shorter than a header.
pack_status open_lostpassage_archive(const std::filesystem::path& archive, pack_stream& stream);
pack_status open_lostpassage_archive(std::span<const std::uint8_t> bytes, pack_stream& stream);

pack_status read_lostpassage_entry(std::uint32_t* method, std::uint64_t* data_position, pack_stream& stream,
                                   pack_listing_record& record, std::uint64_t entry_position);

// Writes one member (method 0 copies the unpacked size, 1 decodes LZSS) into `sink`:
// 0, 2 for another method, 6 when its data end early.
pack_status extract_lostpassage_member(pack_stream& stream, const pack_listing_record& record, std::uint32_t method,
                                       std::uint64_t data_position, pack_sink& sink);
// The member of the entry at `entry_position`, as the member writer takes it
// (pack_entry_reader): 0, or why it cannot be written, noted in `out` when given.
pack_status read_lostpassage_member(pack_stream& stream, std::uint64_t entry_position, pack_member& member,
                                    member_output* out);

// The workers of the sound and the image archives (one worker): 1 when every member was
// written; 0 when the archive does not open, is not recognised, or some member was not
// written (listed in one box).
int extract_lostpassage_sound_archive(platform::ui& ui, const command_args& args);
int extract_lostpassage_image_archive(platform::ui& ui, const command_args& args);

// ---- Dates --------------------------------------------------------------------------

// "YYYY/MM/DD hh:mm:ss" in Japan time as seconds since 1970; 0 for a month outside 1..12.
std::int64_t parse_entry_date(std::string_view text);
// value x 10 + character - '0' over the characters.
std::int64_t parse_decimal(std::string_view characters);
bool is_leap_year(std::int64_t year);

}  // namespace qm
