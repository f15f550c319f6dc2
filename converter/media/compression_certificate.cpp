/*
 * Draws random bytes, replaces each through the table row for its position and stores the result
 * in a file. The table is the same in every run, so all variation comes from the kernel's random
 * source. The file is written under a temporary name and renamed when complete.
 */
#include "converter/media/compression_certificate.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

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
    // A Fisher-Yates shuffle only swaps, so each row keeps every value from 0 to 255 once and an
    // evenly drawn column gives an evenly spread byte.
    for (int i = 255; i > 0; --i) std::swap(row[i], row[next() % static_cast<std::uint64_t>(i + 1)]);
  }
  return table;
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, since retrying it could loop for ever.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

const std::array<certificate_source_row, compression_certificate_size>& certificate_source_table() {
  static const auto table = build_source_table();
  return table;
}

bool secure_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  // Requests may be answered in part, so it asks again for the rest; an empty span succeeds at
  // once.
  while (done < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool draw_compression_certificate(compression_certificate& out) {
  compression_certificate columns{};
  // On failure the caller's certificate is left untouched.
  if (!secure_random_bytes(columns)) return false;
  const auto& table = certificate_source_table();
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[i][columns[i]];
  return true;
}

bool write_compression_certificate(const std::filesystem::path& path) {
  compression_certificate cert{};
  if (!draw_compression_certificate(cert)) return false;
  // Placed in the target's own folder because rename cannot cross file systems.
  std::string tmp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, cert.data(), cert.size()) && ::fsync(fd) == 0;
  // Close comes first in the condition so that it runs even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace qm
