// Ogg Vorbis files made in the tests with libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// `frames` frames of a tone, interleaved: channel c is a sine of its own
// pitch at about half scale, so channels can be told apart.
std::vector<std::int16_t> test_tone(std::size_t frames, int channels, long rate);

struct vorbis_options {
  int channels = 2;
  long rate = 44100;
  float quality = 0.4f;
  int serial = 1;
};

// One logical Ogg Vorbis stream of the interleaved samples. Chained files are
// made by concatenating the results (with distinct serials).
std::string encode_vorbis(const std::vector<std::int16_t>& interleaved, const vorbis_options& options);

// What the headers of the first logical stream of an Ogg file say.
struct vorbis_headers {
  int channels = 0;
  long rate = 0;
  std::vector<std::string> comments;  // "TAG=value"
  std::string vendor;
};
// False when the bytes do not start with a whole Vorbis header set.
bool read_vorbis_headers(const std::string& ogg, vorbis_headers& out);

}  // namespace test_support
