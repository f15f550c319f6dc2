/*
 * Makes a folder refuse writes and undoes that when the object dies. A factory records in kind_
 * what it has changed, and the destructor reverses just that; a failure is reported through why
 * and not thrown. Root works with mounts, which first need the process's own mount namespace,
 * while other users get permission bits.
 */
#include "tests/support/refusing_folder.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Once per process: a mount namespace of its own, whose mounts never reach the host's.
std::string private_mounts() {
  // The static keeps the first outcome, failure included, so later calls neither unshare again nor
  // retry.
  static const std::string why = [] {
    if (::geteuid() != 0) return std::string("not root");
    if (::unshare(CLONE_NEWNS) != 0) return "unshare: " + std::string(std::strerror(errno));
    // A new namespace can inherit shared mounts, which would pass later mounts back to the host;
    // this must come before any mount is made.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "private mounts: " + std::string(std::strerror(errno));
    return std::string();
  }();
  return why;
}

}  // namespace

refusing_folder refusing_folder::read_only(const fs::path& folder) {
  refusing_folder f;
  f.folder_ = folder;
  if (::geteuid() != 0) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, ec);
    if (ec)
      f.why = "chmod: " + ec.message();
    else
      f.kind_ = kind::permissions;
    return f;
  }
  f.why = private_mounts();
  if (!f.why.empty()) return f;
  // Linux does not apply the read-only flag while creating a bind mount, so a second call remounts
  // it.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    f.why = "bind mount: " + std::string(std::strerror(errno));
    return f;
  }
  // Set before the remount, so that the destructor also detaches the bind mount when the remount
  // fails.
  f.kind_ = kind::mounted;
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    f.why = "read-only remount: " + std::string(std::strerror(errno));
  return f;
}

refusing_folder refusing_folder::full_after(const fs::path& folder, std::size_t bytes) {
  refusing_folder f;
  f.folder_ = folder;
  f.why = private_mounts();
  if (!f.why.empty()) return f;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    f.why = "tmpfs: " + std::string(std::strerror(errno));
    return f;
  }
  f.kind_ = kind::mounted;
  return f;
}

refusing_folder::refusing_folder(refusing_folder&& other) noexcept
    : why(std::move(other.why)), folder_(std::move(other.folder_)), kind_(other.kind_) {
  // The source must give up its claim, or its destructor would undo the change while the new owner
  // still relies on it.
  other.kind_ = kind::none;
}

refusing_folder::~refusing_folder() {
  switch (kind_) {
    case kind::mounted:
      ::umount2(folder_.c_str(), MNT_DETACH);
      break;
    case kind::permissions: {
      std::error_code ec;
      fs::permissions(folder_, fs::perms::owner_all, ec);
      break;
    }
    case kind::none:
      break;
  }
}

}  // namespace test_support
