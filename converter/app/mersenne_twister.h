// MT19937, the 32-bit Mersenne Twister with its seeding by array and its
// real-number draws. The keyed draws seed again from the key on every call:
// that full seeding and regeneration is the work the CPU benchmark counts.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm {

struct mt_state {
  std::array<std::uint32_t, 624> mt{};
  int index = 625;  // 625: never seeded; 624 after every seeding

  void init_genrand(std::uint32_t seed);
  void init_by_array(std::span<const std::int32_t> key);
  // The next number of the sequence (seeded with 5489 when never seeded).
  std::uint32_t next();
};

// Seeds `s` from `key`, then draws once.
std::uint32_t genrand_int32(mt_state& s, std::span<const std::int32_t> key);
double genrand_real1(mt_state& s, std::span<const std::int32_t> key);  // [0, 1]
double genrand_real2(mt_state& s, std::span<const std::int32_t> key);  // [0, 1)
double genrand_real3(mt_state& s, std::span<const std::int32_t> key);  // (0, 1)
double genrand_res53(mt_state& s, std::span<const std::int32_t> key);  // [0, 1), 53 bits

}  // namespace qm
