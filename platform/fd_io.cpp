/*
 * Closes owned descriptors, and repeats read, pread and write until the count is met, retrying
 * calls that a signal interrupted.
 */
#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void unique_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool unique_fd::close() {
  if (fd_ < 0) return false;
  // Emptied before the result is known, so the destructor does not close the same number again
  // after a failure.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool write_all(int fd, const void* p, std::size_t n) {
  auto* b = static_cast<const std::uint8_t*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, b, n);
    if (w < 0 && errno == EINTR) continue;
    // Zero counts as failure, since retrying without progress could loop forever.
    if (w <= 0) return false;
    b += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::ptrdiff_t read_full(int fd, void* p, std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(p);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, b + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    // Bytes already read are not reported once a later read fails.
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::size_t pread_full(int fd, void* p, std::size_t n, std::uint64_t at) {
  auto* b = static_cast<std::uint8_t*>(p);
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's file position unchanged.
    const ssize_t r = ::pread(fd, b + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

}  // namespace platform
