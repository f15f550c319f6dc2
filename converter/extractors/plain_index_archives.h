// Archives whose index lies in the clear: read the index, copy each member's
// byte range into a file of its own, and for a few titles name music by a
// song-title table or decode Ogg Vorbis members to WAVE.
//
// The index readers are pure: they take the archive's bytes and return the
// members the index names, throwing format_error when the index itself does
// not fit the file. The workers wrap them with the system's boxes and results
// (nonzero = done).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/extractors/member_output.h"
#include "converter/toolkit/byte_reader.h"
#include "platform/ui.h"

namespace qm {

// ---- Index readers ------------------------------------------------------------

// ".pak": count N at 56 of record 0, records 1 to N-1 of 64 bytes; data after the N records.
std::vector<indexed_member> read_gift_index(byte_reader r);

struct unison_shift_layout {
  std::size_t count_at;
  std::size_t entries_at;
};
inline constexpr unison_shift_layout unison_shift_bgm_se{4, 8};
inline constexpr unison_shift_layout unison_shift_voice{16, 20};
// ".vct": a count, then 32-byte entries (name field 24, offset, size).
std::vector<indexed_member> read_unison_shift_index(byte_reader r, unison_shift_layout layout);
// The name of a 24-byte field: blanks dropped, a "." before the last four characters.
std::string unison_shift_member_name(std::span<const std::uint8_t> field);

// Voice pack ".dat": a count, then (name field, offset); a member runs to the next one's
// offset, the last to the end of the archive.
std::vector<indexed_member> read_circus_voice_index(byte_reader r, std::size_t name_width);
// Name widths by command id; 0 for ids that have none.
std::size_t circus_name_width(int command);

// ".arc": entries from 16 (32 bytes skipped, size, offset, name); the entry that reaches
// the end of the index table is not a member.
inline constexpr std::size_t witch_index_end = 9'084;
std::vector<indexed_member> read_witch_index(byte_reader r);

// ".bid": data base B at 0, 24-byte entries from 8 up to B.
std::vector<indexed_member> read_libido_index(byte_reader r);

struct august_layout {
  std::size_t count_bytes;   // big-endian count of 3 or 4 bytes at 0, then the base
  std::uint64_t start_skip;  // bytes between the stored position and the member
};
inline constexpr august_layout august_princess_holiday{3, 1};
inline constexpr august_layout august_hanihani{4, 2};
// ".nsa": NUL-ended names with big-endian positions; each member is one byte longer than
// its stored size.
std::vector<indexed_member> read_august_index(byte_reader r, august_layout layout);

// ".lst": one name per line, line ends (CR LF or LF) cut, empty lines left out.
std::vector<std::string> read_patisserie_names(std::span<const std::uint8_t> lst);
// ".bin": records from the position at 12, one per name, for as many names as the file
// has records; `names` bounds the walk. Names are left empty.
std::vector<indexed_member> read_patisserie_records(byte_reader bin, std::size_t names);

// ".uni": count at 12, 268-byte entries from 16 (name field 256, offset, size).
std::vector<indexed_member> read_ryokucha_index(byte_reader r);

// CG ".aif": 32-byte entries from 0, as many as the number at 4 over 32. Names left empty.
std::vector<indexed_member> read_xuse_cg_index(byte_reader r);
// Voice, SE and music: 16-byte entries (size, offset) up to the first of size 0; the entry
// before it is not a member. Names left empty.
std::vector<indexed_member> read_xuse_sound_index(byte_reader r);

// Song titles of the music archive, by entry.
std::span<const std::string_view> xuse_music_titles();

// ---- Workers ----------------------------------------------------------------------
// `output` is the output folder; `ui` shows the boxes (the owner window where the
// worker has one).

int extract_gift_gamedata(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_unison_shift_bgm_se(platform::ui& ui, const std::filesystem::path& input,
                                const std::filesystem::path& output);
int extract_unison_shift_voice(platform::ui& ui, const std::filesystem::path& input,
                               const std::filesystem::path& output);
int extract_circus_voice_pack(platform::ui& owner, const std::filesystem::path& input,
                              const std::filesystem::path& output, int command);
int extract_milkyway_witch_archive(platform::ui& owner, const std::filesystem::path& input,
                                   const std::filesystem::path& output);
int extract_libido_cg_pack(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_august_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_hanihani_nsa(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_patisserie_lst_archive(platform::ui& ui, const std::filesystem::path& input,
                                   const std::filesystem::path& output);
int extract_ryokucha_uni(platform::ui& owner, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_xuse_cg_archive(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output);
int extract_xuse_voice_se_archive(platform::ui& ui, const std::filesystem::path& input,
                                  const std::filesystem::path& output);
int extract_xuse_music_archive(platform::ui& ui, const std::filesystem::path& input,
                               const std::filesystem::path& output);

}  // namespace qm
