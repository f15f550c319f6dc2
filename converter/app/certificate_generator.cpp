/*
 * Draws a certificate by picking one secure random column per byte and looking it up in that
 * byte's own row of a fixed shuffled table, then writes it by replacement. The secrecy comes from
 * the columns alone, since the table is the same on every run.
 */
#include "converter/app/certificate_generator.h"

#include "platform/pending_file.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

namespace {

// A fixed shuffle per row: the table is the program's own, not a secret.
std::array<certificate_source_row, compression_certificate_size> build_source_table() {
  std::array<certificate_source_row, compression_certificate_size> table{};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  for (auto& row : table) {
    for (int v = 0; v < 256; ++v) row[v] = static_cast<std::uint8_t>(v);
    // Swaps from the top down: i = 255 trades with an index in 0..255, i = 1 with 0 or 1. The
    // generator state carries over between rows, so each continues the sequence.
    for (int i = 255; i > 0; --i) std::swap(row[i], row[next() % static_cast<std::uint64_t>(i + 1)]);
  }
  return table;
}

}  // namespace

const std::array<certificate_source_row, compression_certificate_size>& certificate_source_table() {
  static const auto table = build_source_table();
  return table;
}

bool secure_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A call may deliver less than asked: 20 bytes of 32 leave the next asking for 12 at offset
    // 20.
    ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool draw_compression_certificate(compression_certificate& out) {
  compression_certificate columns{};
  // Failing here leaves `out` untouched.
  if (!secure_random_bytes(columns)) return false;
  const auto& table = certificate_source_table();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[i][columns[i]];
  return true;
}

bool write_compression_certificate(const std::filesystem::path& path, int* error) {
  compression_certificate cert{};
  // Returns without setting *error, so a caller that zeroed it can tell this from a file system
  // failure.
  if (!draw_compression_certificate(cert)) return false;
  // The key is the user's alone from the start.
  return platform::write_file_replacing(path, cert.data(), cert.size(),
                                        {.mode = 0600, .exact_mode = true, .sync = true, .unnamed = true}, error);
}

}  // namespace qm
