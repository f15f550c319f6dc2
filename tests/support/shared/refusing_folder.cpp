#include "tests/support/shared/refusing_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace test_support {

namespace {

// Once per process, where the system allows it: a mount namespace of our
// own, so that a mount a crashed test leaves behind goes with the process.
// Elsewhere the mounts are made where everything else sees them, and only
// the destructors take them away again.
void own_mount_namespace() {
  static const bool own = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Nothing mounted from now on may reach the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  static_cast<void>(own);
}

constexpr unsigned long long max_filled_bytes = 16 << 20;

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

refusing_folder refusing_folder::read_only(const std::filesystem::path& folder) {
  refusing_folder m(folder);
  if (::geteuid() != 0) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      m.why_ = failed("stat");
    } else if (::chmod(folder.c_str(), st.st_mode & 0555) != 0) {
      m.why_ = failed("chmod");
    } else {
      m.old_mode_ = st.st_mode & 07777;
      m.mode_changed_ = true;
    }
    return m;
  }
  own_mount_namespace();
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.why_ = failed("bind mount");
    return m;
  }
  m.mounted_ = true;
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    m.why_ = failed("read-only remount");
  return m;
}

refusing_folder refusing_folder::full_after(const std::filesystem::path& folder, std::size_t bytes) {
  refusing_folder m(folder);
  if (::geteuid() != 0) {
    m.why_ = "mounting a small file system needs root";
    return m;
  }
  own_mount_namespace();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    m.why_ = failed("tmpfs mount");
    return m;
  }
  m.mounted_ = true;
  return m;
}

refusing_folder::refusing_folder(refusing_folder&& other) noexcept
    : folder_(std::move(other.folder_)),
      mounted_(std::exchange(other.mounted_, false)),
      old_mode_(other.old_mode_),
      mode_changed_(std::exchange(other.mode_changed_, false)),
      why_(std::move(other.why_)) {}

refusing_folder::~refusing_folder() {
  // Detached, so that a file a failed test left open does not keep it.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  if (mode_changed_) ::chmod(folder_.c_str(), old_mode_);
}

bool fill_up(const std::filesystem::path& folder, const std::string& name) {
  // Only ever the small file systems above: never the disk the tests run on.
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0 || fs.f_blocks * fs.f_frsize > max_filled_bytes) return false;
  const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ENOSPC;
  const std::vector<char> block(4096, 'f');
  // Smaller and smaller pieces, until not even one byte fits.
  std::size_t size = block.size();
  int error = 0;
  while (size > 0) {
    if (::write(fd, block.data(), size) >= 0) continue;
    error = errno;
    if (error != ENOSPC) break;
    size /= 2;
  }
  ::close(fd);
  return error == ENOSPC;
}

}  // namespace test_support
