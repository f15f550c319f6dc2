// Packages for the carvers: members of the formats the carvers look for (RIFF
// WAVE, JPEG, PNG, HG-2, bitmaps), laid out with junk between them.
//
// Payloads and junk are made of the bytes 0 to 7 only: any two of them XOR to
// less than 8, so no carver signature, nor any single-byte XOR of one, can
// appear in them by chance. The only signatures in a package are those its
// members carry in their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

// `n` bytes from 0 to 7, reproducible from the seed.
bytes quiet_bytes(std::size_t n, std::uint32_t seed = 1);

// A PCM WAVE file of `payload` sample bytes.
bytes riff_member(std::size_t payload, std::uint32_t seed = 1);
// A JPEG file: SOI, the APP0 "JFIF" segment, `payload` bytes, EOI.
bytes jpeg_member(std::size_t payload, std::uint32_t seed = 1);
// A PNG file: the 8-byte signature, then `payload` bytes.
bytes png_member(std::size_t payload, std::uint32_t seed = 1);
// An HG-2 image: "HG-2", then `payload` bytes.
bytes hg2_member(std::size_t payload, std::uint32_t seed = 1);
// A 24-bit bitmap of width x height pixels (rows padded to 4 bytes).
bytes bmp_member(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

inline bytes as_bytes(std::string_view s) { return bytes(s.begin(), s.end()); }

struct package {
  bytes data;
  std::vector<std::size_t> offsets;  // where each member starts
};

// gaps[i] junk bytes, then member i, for each member; then `tail` junk bytes.
// A missing gap counts as 0.
package build_package(const std::vector<bytes>& members, const std::vector<std::size_t>& gaps, std::size_t tail = 0,
                      std::uint32_t seed = 7);

// Places each member at the given absolute offset (offsets ascending, members
// not overlapping), junk everywhere else, `size` bytes in all (at least up to
// the end of the last member).
package place_members(const std::vector<bytes>& members, const std::vector<std::size_t>& offsets, std::size_t size = 0,
                      std::uint32_t seed = 7);

// The bytes of data[from, to).
bytes slice(const bytes& data, std::size_t from, std::size_t to);

}  // namespace test_support
