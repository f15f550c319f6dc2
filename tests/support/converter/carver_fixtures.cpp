/*
 * Builds small media-like files in memory and lays them out in larger blobs, recording where each
 * one starts. Every member is a header with its size fields computed from the requested payload,
 * followed by a body drawn from the same seeded generator that fills the gaps. The two layout
 * functions differ in who decides position: one appends gap and member in turn, the other overlays
 * members on ready-made junk.
 */
#include "tests/support/converter/carver_fixtures.h"

#include "tests/support/shared/byte_writer.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace test_support {

bytes quiet_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  bytes out(n);
  // Each byte uses up one draw of mt19937, whose sequence the C++ standard fixes, so a seed gives
  // the same bytes on every platform and a shorter run is a prefix of a longer one.
  for (auto& b : out) b = static_cast<std::uint8_t>(gen() & 7);
  return out;
}

bytes riff_member(std::size_t payload, std::uint32_t seed) {
  byte_writer w;
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data head make 36, so 100 payload bytes give 136.
  w.text("RIFF").le32(static_cast<std::uint32_t>(36 + payload)).text("WAVEfmt ").le32(16);
  w.le16(1).le16(1).le32(22050).le32(44100).le16(2).le16(16);
  w.text("data").le32(static_cast<std::uint32_t>(payload)).bytes(quiet_bytes(payload, seed));
  return w.take();
}

bytes jpeg_member(std::size_t payload, std::uint32_t seed) {
  byte_writer w;
  w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).be16(16).text("JFIF").u8(0).u8(1).u8(1).u8(0).be16(1).be16(1).u8(0).u8(0);
  w.bytes(quiet_bytes(payload, seed)).u8(0xFF).u8(0xD9);
  return w.take();
}

bytes png_member(std::size_t payload, std::uint32_t seed) {
  byte_writer w;
  w.u8(0x89).text("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A).bytes(quiet_bytes(payload, seed));
  return w.take();
}

bytes hg2_member(std::size_t payload, std::uint32_t seed) {
  byte_writer w;
  w.text("HG-2").bytes(quiet_bytes(payload, seed));
  return w.take();
}

bytes bmp_member(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  // Rounds the row up to a multiple of 4: width 3 gives 9 bytes, stored as 12.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = row * height;
  byte_writer w;
  w.text("BM").le32(54 + pixels).le32(0).le32(54);
  w.le32(40).le32(width).le32(height).le16(1).le16(24).le32(0).le32(pixels).le32(2835).le32(2835).le32(0).le32(0);
  w.bytes(quiet_bytes(pixels, seed));
  return w.take();
}

package build_package(const std::vector<bytes>& members, const std::vector<std::size_t>& gaps, std::size_t tail,
                      std::uint32_t seed) {
  package p;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::size_t gap = i < gaps.size() ? gaps[i] : 0;
    const bytes junk = quiet_bytes(gap, seed + static_cast<std::uint32_t>(i));
    p.data.insert(p.data.end(), junk.begin(), junk.end());
    // Taken after the gap and before the member, so it is the member's first byte.
    p.offsets.push_back(p.data.size());
    p.data.insert(p.data.end(), members[i].begin(), members[i].end());
  }
  const bytes junk = quiet_bytes(tail, seed + 1000);
  p.data.insert(p.data.end(), junk.begin(), junk.end());
  return p;
}

package place_members(const std::vector<bytes>& members, const std::vector<std::size_t>& offsets, std::size_t size,
                      std::uint32_t seed) {
  if (members.size() != offsets.size()) throw std::invalid_argument("one offset per member");
  std::size_t end = size;
  for (std::size_t i = 0; i < members.size(); ++i) end = std::max(end, offsets[i] + members[i].size());
  package p;
  p.data = quiet_bytes(end, seed);
  std::size_t used = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Touching members pass: after one that ends at 10, offset 10 is accepted and 9 throws.
    if (offsets[i] < used) throw std::invalid_argument("members overlap");
    std::copy(members[i].begin(), members[i].end(), p.data.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
    used = offsets[i] + members[i].size();
    p.offsets.push_back(offsets[i]);
  }
  return p;
}

// Needs from <= to <= data.size(); equal bounds give an empty result.
bytes slice(const bytes& data, std::size_t from, std::size_t to) {
  return bytes(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace test_support
