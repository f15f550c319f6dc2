/*
 * Wraps caller-supplied sample bytes in the heads of several raw sound formats, and takes a WAVE
 * header apart again so that a test can compare its fields. The samples go in unchanged except in
 * the format that stores them XORed. Optional arguments replace a stored length without altering
 * the bytes around it.
 */
#include "tests/support/converter/sound_head_writers.h"

#include "converter/extractors/sound_heads_format.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/whole_file.h"

namespace test_support {

namespace heads = qm::sound_heads_format;

// Block align and byte rate are derived: 2 channels of 16 bits at 44100 give 4 and 176400.
bytes pcm_format_block(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  byte_writer w;
  w.le16(1).le16(channels).le32(rate).le32(rate * align).le16(align).le16(bits);
  return w.take();
}

bytes px_file(const bytes& samples, std::uint32_t seed) {
  bytes out = pattern_bytes(heads::px_head_size, seed);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

bytes xpcm_file(const bytes& samples, std::optional<std::uint32_t> v, const bytes& format) {
  byte_writer w;
  // Counts the head by its constant, not by the length of `format`. With 100 sample bytes the file
  // is 128 long and the default field holds 144.
  const auto size = static_cast<std::uint32_t>(heads::xpcm_head_size + samples.size());
  w.text("XPCM").le32(v ? *v : size + 16).u8(0x10).fill(3).bytes(format);
  w.bytes(samples);
  return w.take();
}

bytes yav_file(const bytes& samples, std::optional<std::uint32_t> stored_length, const bytes& format) {
  byte_writer w;
  // With a 16-byte format block, the two unused bytes put the length at byte 22.
  w.u8(0x10).fill(3).bytes(format).u8(0xAB).u8(0xCD);
  w.le32(stored_length ? *stored_length : static_cast<std::uint32_t>(samples.size()));
  w.bytes(samples);
  return w.take();
}

bytes str_file(const bytes& samples, std::uint32_t seed) {
  byte_writer w;
  w.bytes(pattern_bytes(heads::str_head_size, seed)).bytes(samples);
  // Has to come after the samples are appended; the second argument keeps the head out of the XOR.
  w.xor_with(heads::str_key, heads::str_head_size);
  return w.take();
}

// In the second set, 34 gives "TH-op" and 35 gives "Hako2-01"; in the first set 34 would be plain
// "TH-34".
std::string px_track_stem(int track, bool second_set) {
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  if (second_set && track == 34) return "TH-op";
  if (second_set && track > 34) return "Hako2-" + two(track - 34);
  return "TH-" + two(track);
}

std::vector<bytes> write_px_track_set(const std::filesystem::path& folder, int last, bool second_set) {
  std::vector<bytes> files;
  for (int n = 1; n <= last; ++n) {
    // Both size and seeds depend on the track, so files differ: track 1 has 6 sample bytes, track
    // 2 has 10.
    files.push_back(px_file(pattern_bytes(4 * static_cast<std::size_t>(n) + 2, static_cast<std::uint32_t>(n)),
                            static_cast<std::uint32_t>(100 + n)));
    write_file(folder / (px_track_stem(n, second_set) + ".px"), files.back());
  }
  return files;
}

std::optional<wave_header_fields> read_wave_header(const bytes& file) {
  auto text_at = [&](std::size_t at, std::string_view s) {
    return std::equal(s.begin(), s.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
  };
  // The length test must stay first, because text_at does no bounds check. A file of exactly 44
  // bytes passes and yields empty data.
  if (file.size() < 44 || !text_at(0, "RIFF") || !text_at(8, "WAVEfmt ") || !text_at(36, "data")) return std::nullopt;
  // The low byte comes first: 44 AC reads as 0xAC44, which is 44100.
  auto le16 = [&](std::size_t at) { return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8); };
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(le16(at)) | static_cast<std::uint32_t>(le16(at + 2)) << 16;
  };
  wave_header_fields w;
  w.riff_size = le32(4);
  w.fmt_size = le32(16);
  w.format = le16(20);
  w.channels = le16(22);
  w.rate = le32(24);
  w.byte_rate = le32(28);
  w.block_align = le16(32);
  w.bits = le16(34);
  w.data_size = le32(40);
  // Takes everything after the header, whatever data_size says, so a test can compare the two.
  w.data.assign(file.begin() + 44, file.end());
  return w;
}

}  // namespace test_support
