// RIFF/WAVE files for the tests, with the odd shapes real files have: extra
// chunks around "fmt " and "data", other formats and depths, a wrong data size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct wave_chunk {
  std::string id;  // four characters
  std::string body;
};

struct wave_options {
  std::uint16_t format_tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;
  std::vector<wave_chunk> before_fmt;
  std::vector<wave_chunk> before_data;
  std::vector<wave_chunk> after_data;
  std::optional<std::uint32_t> data_size_field;  // a value to write instead of the real size
  bool pad_odd_chunks = true;                    // false: no pad byte after an odd-sized chunk
};

// A WAVE file holding `data` as its sample bytes.
std::string make_wave(const std::string& data, const wave_options& options = {});

// Interleaved 16-bit samples as little-endian bytes.
std::string pcm16_bytes(const std::vector<std::int16_t>& samples);

}  // namespace test_support
