#include "converter/toolkit/staged_output.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

bool staged_file::open() {
  discard();
  pending_.emplace(target_);
  if (!pending_->ok()) {
    pending_.reset();
    return false;
  }
  const int fd = ::fcntl(pending_->fd(), F_DUPFD_CLOEXEC, 0);
  file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file_) {
    if (fd >= 0) ::close(fd);
    pending_.reset();
    return false;
  }
  // Large writes go straight through; small ones gather here.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  return true;
}

bool staged_file::commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  ok = ok && pending_->commit();
  pending_.reset();
  return ok;
}

void staged_file::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  pending_.reset();
}

bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  return platform::same_file(a, b);
}

bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::uint8_t key) {
  staged_file out(path);
  if (!out.open()) return false;
  if (key == 0) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) return false;
  } else {
    std::vector<std::uint8_t> buffer(std::min<std::size_t>(bytes.size(), std::size_t{1} << 18));
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t n = std::min(buffer.size(), bytes.size() - done);
      for (std::size_t i = 0; i < n; ++i) buffer[i] = bytes[done + i] ^ key;
      if (std::fwrite(buffer.data(), 1, n, out.file()) != n) return false;
      done += n;
    }
  }
  return out.commit();
}

unique_file open_for_reading(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return nullptr;
  return unique_file(std::fopen(p.c_str(), "rb"));
}

}  // namespace qm
