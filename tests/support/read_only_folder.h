// A folder made read-only for this process while alive, also when the tests run
// as root (whom permission bits do not stop): a read-only bind mount of the
// folder on itself, in a mount namespace of the process's own, so nothing of it
// is seen outside and it ends with the process at the latest. Where mounting is
// not allowed, a user who is not root gets the permission bits instead.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

class read_only_folder {
 public:
  explicit read_only_folder(const std::filesystem::path& folder) : folder_(folder) {
    if (own_mount_namespace() && ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      mounted_ = true;
      if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
        how_ = "read-only mount";
        return;
      }
    }
    if (::geteuid() != 0) {
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      chmodded_ = true;
      how_ = "permissions";
    }
  }
  ~read_only_folder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (chmodded_) std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  }
  read_only_folder(const read_only_folder&) = delete;
  read_only_folder& operator=(const read_only_folder&) = delete;

  // Empty when the folder could not be made read-only (root without the right to mount).
  const std::string& how() const { return how_; }

 private:
  // Once per process: mounts made after it stay in this process (and its threads).
  static bool own_mount_namespace() {
    static const bool done =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
  }

  std::filesystem::path folder_;
  bool mounted_ = false;
  bool chmodded_ = false;
  std::string how_;
};

}  // namespace test_support
