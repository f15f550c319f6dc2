// Generated file contents for compression tests and benchmarks: runs, text-like
// stretches and noise, reproducible from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

// Runs of equal bytes, words from a small vocabulary and random stretches.
std::vector<std::uint8_t> mixed_bytes(std::size_t size, std::uint32_t seed = 1);
// Uniform random bytes: bzip2 cannot shrink them.
std::vector<std::uint8_t> noise_bytes(std::size_t size, std::uint32_t seed = 1);

// Reproducible bytes that differ from position to position (xorshift32 from
// seed * 2654435761 + offset).
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint32_t seed, std::uint32_t offset = 1);

}  // namespace test_support
