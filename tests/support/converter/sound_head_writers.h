// Raw game sounds for the sound header converters' tests, each built around
// the sample bytes it carries: ".px", XPCM ".pcm", ".yav" and ".str" (its
// samples stored bit-inverted), numbered track sets, and a reader of the
// 44-byte WAVE header the converters write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

// The 16-byte PCM format block: tag 1, channels, rate, byte rate, block align, bits.
bytes pcm_format_block(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

// A ".px": a 44-byte head of its own (not a WAVE header), then `samples`.
bytes px_file(const bytes& samples, std::uint32_t seed = 1);

// An XPCM file: "XPCM", the size field `v`, 0x10 and three zero bytes of the
// format chunk's length, the format block, then `samples`. Without `v` it
// stores what the format's writers store, the file size + 16.
bytes xpcm_file(const bytes& samples, std::optional<std::uint32_t> v = std::nullopt,
                const bytes& format = pcm_format_block(2, 44100, 16));

// A ".yav": 0x10, three zero bytes and the format block (bytes 0..19), two
// unused bytes, the data length (`stored_length`, else the samples' size),
// then `samples`.
bytes yav_file(const bytes& samples, std::optional<std::uint32_t> stored_length = std::nullopt,
               const bytes& format = pcm_format_block(2, 22050, 16));

// A ".str": a 32-byte head, then `samples` with every byte XOR 0xFF.
bytes str_file(const bytes& samples, std::uint32_t seed = 1);

// The stems of the track sets' files: "TH-01" … "TH-33" (first set), then
// "TH-op", "Hako2-01" … "Hako2-03" (second set), for tracks 1 to `last`.
std::string px_track_stem(int track, bool second_set);
// Writes tracks 1 to `last` as "<stem>.px" into `folder`, each with its own
// samples (track n: 4n + 2 bytes); returns each file's bytes in track order.
std::vector<bytes> write_px_track_set(const std::filesystem::path& folder, int last, bool second_set);

// The fields of a 44-byte RIFF PCM header and the bytes after it.
struct wave_header_fields {
  std::uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
  std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  bytes data;
};
// nullopt unless the file starts "RIFF", "WAVEfmt " and has "data" at 36.
std::optional<wave_header_fields> read_wave_header(const bytes& file);

}  // namespace test_support
