/*
 * Brings file contents into memory for parsing, as a private read-only mapping or an owned vector,
 * and reads single ranges without loading the rest. The functions that take a path share one
 * opening step, which admits regular files only and takes the size from the open descriptor. A
 * file_bytes shows its bytes through data_ and size_, while mapped_ tells whether munmap or the
 * vector gives them back.
 */
#include "converter/toolkit/byte_reader.h"

#include "platform/fd_io.h"
#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qm {

namespace {

// `path` open for reading when it is a regular file, and its size.
struct regular_file {
  platform::unique_fd fd;
  std::uint64_t size = 0;
};
std::optional<regular_file> open_regular(const std::filesystem::path& path) {
  std::error_code ec;
  platform::unique_fd fd = platform::open_regular_for_reading(path, ec);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return regular_file{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

std::optional<file_bytes> file_bytes::open(const std::filesystem::path& path) {
  const auto file = open_regular(path);
  if (!file) return std::nullopt;
  // The descriptor closes on return: a mapping outlives it, and the fallback has copied the bytes
  // by then.
  return of_descriptor(file->fd.get(), file->size);
}

std::optional<file_bytes> file_bytes::read_in(const std::filesystem::path& path) {
  const auto file = open_regular(path);
  if (!file) return std::nullopt;
  file_bytes f;
  f.copy_.resize(static_cast<std::size_t>(file->size));
  f.copy_.resize(platform::pread_full(file->fd.get(), f.copy_.data(), f.copy_.size(), 0));
  f.size_ = f.copy_.size();
  f.data_ = f.copy_.data();
  return f;
}

file_bytes file_bytes::of_descriptor(int fd, std::uint64_t size) {
  file_bytes f;
  f.size_ = static_cast<std::size_t>(size);
  // mmap rejects a length of zero, so an empty file keeps a null data_ and size 0.
  if (f.size_ > 0) {
    void* p = ::mmap(nullptr, f.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      f.data_ = static_cast<const std::uint8_t*>(p);
      f.mapped_ = true;
    } else {
      f.copy_.resize(f.size_);
      const std::size_t done = platform::pread_full(fd, f.copy_.data(), f.size_, 0);
      f.copy_.resize(done);
      f.size_ = done;
      f.data_ = f.copy_.data();
    }
  }
  return f;
}

// The member initializers run first, so the release() inside the assignment finds nothing to
// unmap.
file_bytes::file_bytes(file_bytes&& o) noexcept { *this = std::move(o); }

file_bytes& file_bytes::operator=(file_bytes&& o) noexcept {
  if (this != &o) {
    release();
    mapped_ = std::exchange(o.mapped_, false);
    size_ = std::exchange(o.size_, 0);
    copy_ = std::move(o.copy_);
    // Taken after copy_ has moved, since a copied file's view must point into this object's own
    // vector.
    data_ = mapped_ ? std::exchange(o.data_, nullptr) : copy_.data();
    o.data_ = nullptr;
  }
  return *this;
}

file_bytes::~file_bytes() { release(); }

void file_bytes::release() {
  if (mapped_ && data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  copy_.clear();
}

std::optional<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                         std::uint64_t n) {
  const auto file = open_regular(path);
  // Subtracting after the offset check avoids overflow in offset + n: with size 100 and offset 90,
  // n = 10 passes and 11 fails.
  if (!file || offset > file->size || n > file->size - offset) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  if (platform::pread_full(file->fd.get(), out.data(), out.size(), offset) != out.size()) return std::nullopt;
  return out;
}

}  // namespace qm
