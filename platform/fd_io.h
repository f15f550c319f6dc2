// File descriptors: an owning holder, and reads and writes that go on until
// the whole count is done (interrupted or partial calls are continued).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

// Closes its descriptor on scope exit; -1 holds nothing.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(unique_fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  unique_fd& operator=(unique_fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  ~unique_fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);
  // Closes now and says whether close() succeeded (a late write error shows here).
  bool close();

 private:
  int fd_ = -1;
};

// Writes all n bytes; false on an error.
bool write_all(int fd, const void* p, std::size_t n);

// Reads n bytes from the current position. Returns the count read, short only
// at the end of the file, or -1 on an error.
std::ptrdiff_t read_full(int fd, void* p, std::size_t n);

// Reads n bytes at offset `at`. Returns the count read; short at the end of
// the file or on an error.
std::size_t pread_full(int fd, void* p, std::size_t n, std::uint64_t at);

}  // namespace platform
