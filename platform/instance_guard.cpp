#include "platform/instance_guard.h"

#include "platform/environment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace platform {
namespace fs = std::filesystem;

namespace {

// A file name made from the guard's name: letters, digits, "-" and "_" stay,
// anything else becomes "_"; a long name is cut and keeps a hash of the whole.
std::string lock_file_name(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    safe += keep ? c : '_';
  }
  constexpr std::size_t max_kept = 100;
  if (safe.size() > max_kept || safe.empty()) {
    std::uint64_t h = std::hash<std::string_view>{}(name);
    std::string hex;
    for (int shift = 60; shift >= 0; shift -= 4) hex += "0123456789abcdef"[(h >> shift) & 0xF];
    safe = safe.substr(0, max_kept) + "-" + hex;
  }
  return safe + ".lock";
}

fs::path lock_folder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (run && *run == '/' && fs::is_directory(run, ec)) return run;
  return data_folder();
}

}  // namespace

instance_guard::attempt instance_guard::acquire(std::string_view name) {
  attempt result;
  result.lock_file = lock_folder() / lock_file_name(name);
  int fd = ::open(result.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // The file itself a link is refused by O_NOFOLLOW: it is no plain file.
    result.error = errno == ELOOP ? EINVAL : errno;
    return result;
  }
  struct stat st {};
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    result.error = error;
    ::close(fd);
    return result;
  }
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int refused = errno;
    ::close(fd);
    result.held_elsewhere = refused == EWOULDBLOCK;
    if (!result.held_elsewhere) result.error = refused;
    return result;
  }
  // The file stays when we end; removing it would let a newcomer lock a
  // fresh file while another process still holds the old one.
  result.guard = instance_guard(fd);
  return result;
}

std::optional<instance_guard> instance_guard::try_acquire(std::string_view name) {
  return std::move(acquire(name).guard);
}

instance_guard::instance_guard(instance_guard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

instance_guard& instance_guard::operator=(instance_guard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

instance_guard::~instance_guard() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
