/*
 * Produces 32-bit random numbers from a block of 624 words. Seeding fills the block and puts the
 * index at its end, so the first draw regenerates the whole block and later draws only temper one
 * word each. The keyed functions reseed the state they are given, so equal keys give equal results
 * and whatever sequence the state was in is lost.
 */
#include "converter/app/mersenne_twister.h"

namespace qm {

namespace {
constexpr int n_words = 624;
constexpr int m_offset = 397;

void regenerate(std::array<std::uint32_t, n_words>& mt) {
  // In place and in order: words below k are already new when read.
  for (int k = 0; k < n_words; ++k) {
    // The modulo wraps both reads. From k = 227 on, the offset word is a new one, as (227 + 397) %
    // 624 is 0; at k = 623 the next word is the new mt[0].
    const std::uint32_t y = (mt[k] & 0x80000000u) | (mt[(k + 1) % n_words] & 0x7FFFFFFFu);
    mt[k] = mt[(k + m_offset) % n_words] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
}

std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}
}  // namespace

void mt_state::init_genrand(std::uint32_t seed) {
  mt[0] = seed;
  for (int i = 1; i < n_words; ++i)
    mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  index = n_words;
}

void mt_state::init_by_array(std::span<const std::int32_t> key) {
  init_genrand(19650218u);
  const std::size_t n = key.size();
  std::size_t i = 1, j = 0;
  // Runs at least 624 rounds, and more for a longer key, so every key word is mixed in. A shorter
  // key is reused from its start.
  for (std::size_t k = n > n_words ? n : n_words; k > 0; --k) {
    // An empty key mixes in zeros; `j` then falls back to 0 each round and key[j] is never read.
    const std::uint32_t word = n ? static_cast<std::uint32_t>(key[j]) : 0u;
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + word + static_cast<std::uint32_t>(j);
    if (++i >= n_words) {
      // `i` restarts at 1, not 0, so the last word is copied to mt[0] for the next step to read as
      // mt[i - 1].
      mt[0] = mt[n_words - 1];
      i = 1;
    }
    if (++j >= n) j = 0;
  }
  for (int k = n_words - 1; k > 0; --k) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
    if (++i >= n_words) {
      mt[0] = mt[n_words - 1];
      i = 1;
    }
  }
  // Regeneration uses only the top bit of the old mt[0]; setting it keeps the state from being all
  // zero.
  mt[0] = 0x80000000u;
  index = n_words;
}

std::uint32_t mt_state::next() {
  if (index >= n_words) {
    if (index == n_words + 1) init_genrand(5489u);
    regenerate(mt);
    index = 0;
  }
  return temper(mt[index++]);
}

std::uint32_t genrand_int32(mt_state& s, std::span<const std::int32_t> key) {
  s.init_by_array(key);
  return s.next();
}

double genrand_real1(mt_state& s, std::span<const std::int32_t> key) {
  // The divisor is 2^32 - 1, so the largest draw gives exactly 1.0; genrand_real2 divides by 2^32
  // and stays below 1.
  return genrand_int32(s, key) * (1.0 / 4294967295.0);
}
double genrand_real2(mt_state& s, std::span<const std::int32_t> key) {
  return genrand_int32(s, key) * (1.0 / 4294967296.0);
}
double genrand_real3(mt_state& s, std::span<const std::int32_t> key) {
  // The added half keeps a draw of 0 above zero: it becomes 0.5 / 2^32.
  return (static_cast<double>(genrand_int32(s, key)) + 0.5) * (1.0 / 4294967296.0);
}
double genrand_res53(mt_state& s, std::span<const std::int32_t> key) {
  const std::uint32_t a = genrand_int32(s, key) >> 5;
  const std::uint32_t b = genrand_int32(s, key) >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

}  // namespace qm
