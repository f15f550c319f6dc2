// Ogg Vorbis streams cut out of packages of any layout: each stream is taken
// to start a fixed distance before the vendor text of its comment header, and
// each piece is decoded to a WAVE file. The retrying variants move a piece's
// boundaries by up to 5 bytes either way until it decodes.
#pragma once

#include "converter/extractors/signature_carvers.h"
#include "converter/toolkit/command_args.h"
#include "platform/ui.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace qm {

inline constexpr std::string_view ogg_vendor_text = "Xiph.Org";
inline constexpr int ogg_vendor_back_off = 112;
inline constexpr int ogg_max_shift = 5;

// One decode attempt of one piece, for observers.
struct ogg_piece_attempt {
  std::size_t piece = 0;
  int shift = 0;
  std::uint64_t start = 0;  // the bytes tried: [start, end)
  std::uint64_t end = 0;
  bool decoded = false;
};

struct ogg_carve_options {
  // false: one attempt per piece, which runs on to the next hit
  bool retry = true;
  int channels = 2;
  // Decodes the piece file into the WAVE file; 1 on success. Default: the quiet Ogg to WAVE converter.
  std::function<int(const std::filesystem::path& piece, const std::filesystem::path& wave, int channels)> decode;
  std::function<void(const ogg_piece_attempt&)> on_attempt;
};

// The carving itself. 1 when done (also when nothing was found); 0 when the input cannot be
// read or a piece could not be written (each such piece is named once; the others are still tried).
int carve_ogg_pieces(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view search,
                     std::string_view extension, int back_off, const ogg_carve_options& options);

// Single attempt per piece, 1 channel.
int carve_ogg_voice_pieces(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::string_view search, std::string_view extension, int back_off);
// Retrying, 2 channels.
int carve_ogg_music_pieces(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::string_view search, std::string_view extension, int back_off);
// Retrying, 2 or 1 channels: the GLOBAL LOAD items. carve_nothing_found when no piece
// became a WAVE file.
int carve_ogg_pieces_stereo(platform::ui& ui, const command_args& args, std::string_view search,
                            std::string_view extension, int back_off);
int carve_ogg_pieces_mono(platform::ui& ui, const command_args& args, std::string_view search,
                          std::string_view extension, int back_off);

// まじかる☆ている: as the single attempt (voices) and the retrying variant (music);
// carve_nothing_found when no piece became a WAVE file, which the extract_
// workers hand on (the music's song-title question is not asked then).
int carve_magicaltail_voice(const std::filesystem::path& input, const std::filesystem::path& output);
int carve_magicaltail_music(const std::filesystem::path& input, const std::filesystem::path& output);
int extract_magicaltail_voice(platform::ui& ui, const command_args& args);
int extract_magicaltail_bgm(platform::ui& ui, const command_args& args);

// The song titles of the music pieces 0 to 19.
inline constexpr std::string_view magicaltail_song_titles[20] = {"おとぼけ",
                                                                 "クラス",
                                                                 "悲しい",
                                                                 "戦闘",
                                                                 "街",
                                                                 "シュナのテーマ",
                                                                 "ファーファのテーマ",
                                                                 "ティアナのテーマ",
                                                                 "レンのテーマ",
                                                                 "アリアのテーマ",
                                                                 "沙々のテーマ",
                                                                 "世界樹",
                                                                 "ピンチ",
                                                                 "希望",
                                                                 "エンディング",
                                                                 "オクラホマミキサー",
                                                                 "H",
                                                                 "MagicStory(Karaoke)",
                                                                 "MagicStory(ShortVer.)",
                                                                 "MagicStory(FullVer.)"};

// Renames "STR_%05d.wav" (found without regard to case) to "<title>.wav" for
// the pieces 0 to 19; a missing piece is passed over and an existing file is
// never replaced. Returns the number renamed.
int rename_magicaltail_songs(const std::filesystem::path& folder);

}  // namespace qm
