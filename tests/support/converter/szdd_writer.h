// Files in the compress format ("SZDD") for the expansion tests: the header
// over a body from the LZSS encoder (blank-filled window, first write at 4080),
// or over a body the test lays out itself.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace test_support {

// Header with the method 'A', `name_char` and the stated size, then `body`.
std::vector<std::uint8_t> szdd_file(std::uint32_t stated_size, std::span<const std::uint8_t> body,
                                    std::uint8_t name_char = 'x');

// `data` compressed: the header stating its size over the greedy encoder's body.
std::vector<std::uint8_t> szdd_compress(std::span<const std::uint8_t> data, std::uint8_t name_char = 'x');

}  // namespace test_support
