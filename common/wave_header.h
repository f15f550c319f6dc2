// The one RIFF/WAVE header writer: 44 bytes, PCM, every number little-endian,
// RIFF size = file size - 8. Decoders, extractors and the CD ripper all write
// their headers through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

inline constexpr std::size_t wave_header_size = 44;

// The largest data size whose RIFF size (36 + data) still fits in 32 bits.
inline constexpr std::uint64_t wave_max_data_size = 0xFFFFFFFFull - 36;

struct wave_format {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint16_t bits_per_sample = 16;
  // 0: derived (rate x channels x bits / 8, channels x bits / 8). A few
  // sources carry values of their own and set them here.
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
};

using wave_header_bytes = std::array<std::uint8_t, wave_header_size>;

// The header for `data_size` bytes of samples. Callers check data_size
// against wave_max_data_size; a larger value is clamped there.
wave_header_bytes make_wave_header(const wave_format& format, std::uint64_t data_size);

}  // namespace common
