// Expansion of files in the compress format ("SZDD"): the format that the
// converter's compressed game images use. An input without its magic is not
// compressed and passes through unchanged.
#pragma once

#include "converter/toolkit/lzss.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qm {

// Header: the 8-byte magic, the method 'A', the last character of the
// original name, the original size (32-bit little-endian); the LZSS body follows.
inline constexpr std::array<std::uint8_t, 8> szdd_magic = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
inline constexpr std::uint8_t szdd_method = 'A';
inline constexpr std::size_t szdd_header_size = 14;
inline constexpr std::size_t szdd_size_offset = 10;
// The body's window starts filled with blanks and is first written 16 bytes before its end.
inline constexpr lzss_params szdd_lzss{0x20, 4080, 0};

enum lz_status : int {
  lz_ok = 0,
  lz_bad_header = -1,  // the magic is there but the header is cut or its method is not 'A'
  lz_too_large = -2,   // the stated size is more than the body can make
  lz_truncated = -3,   // the body ends before the stated size
  lz_no_input = -4,    // lz_expand_file: the input does not open
  lz_no_output = -5,   // lz_expand_file: the output cannot be written
};

// True when the data starts with the magic.
bool is_szdd(std::span<const std::uint8_t> data);

// Expands `data` into `out` (replaced): exactly the stated size, never more,
// and never an allocation beyond what the body can make. Data without the
// magic is copied as it is.
int lz_expand(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// The same from file to file; the output is written under a temporary name
// and takes its own only when complete.
int lz_expand_file(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace qm
