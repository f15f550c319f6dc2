// Where the raw sound files keep what their WAVE header is made of, shared by
// the converters and the tests' writers.
#pragma once

#include "common/wave_header.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::sound_heads_format {

// JANIS/Ivory ".px": a 44-byte head of its own, then 16-bit stereo samples at 22,050 Hz.
inline constexpr std::size_t px_head_size = 44;
inline constexpr common::wave_format px_format{2, 22050, 16};
// The same samples with every frame written twice, for the Ogg Vorbis encoder.
inline constexpr common::wave_format px_doubled_format{2, 44100, 16};
inline constexpr std::size_t px_frame_size = 4;

// CIRCUS XPCM ".pcm": a stored size at 4..7, the format chunk's length bytes
// and PCM block at 9..27, samples from 28.
inline constexpr std::size_t xpcm_head_size = 28;
inline constexpr std::size_t xpcm_size_offset = 4;
inline constexpr std::size_t xpcm_format_start = 9;

// 巨商伝 ".yav": the format chunk's length bytes and PCM block at 1..19, the
// data length at 22..25, samples from 26.
inline constexpr std::size_t yav_format_start = 1, yav_format_end = 20;
inline constexpr std::size_t yav_length_offset = 22;
inline constexpr std::size_t yav_head_size = 26;

// 眠れる森のお姫さま ".str": a 32-byte head, then 16-bit mono samples at
// 22,050 Hz stored bit-inverted.
inline constexpr std::size_t str_head_size = 32;
inline constexpr common::wave_format str_format{1, 22050, 16};
inline constexpr std::uint8_t str_key = 0xFF;

// The mode words and the one rate text the commands pass.
inline constexpr std::string_view px_file_keyword = "JMW", px_folder_keyword = "JMWF";
inline constexpr std::string_view xpcm_file_keyword = "PCM", xpcm_folder_keyword = "PCMF";
inline constexpr std::string_view px_rate_text = "22050Hz → 44100Hz";

// Track sets: the first set's tracks, and the second's (four more after them).
inline constexpr int first_set_tracks = 33, second_set_tracks = 37;

}  // namespace qm::sound_heads_format
