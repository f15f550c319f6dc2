// One running instance per name: an flock on a lock file, atomic, and gone
// with the process however it ends. The lock file lives in $XDG_RUNTIME_DIR,
// else in the data folder: never in a folder other users share.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class instance_guard {
 public:
  struct attempt;
  // The guard for `name`, or why there is none.
  static attempt acquire(std::string_view name);
  // The guard for `name`, or nullopt when another process holds it or the lock file does not open.
  static std::optional<instance_guard> try_acquire(std::string_view name);

  instance_guard(instance_guard&& other) noexcept;
  instance_guard& operator=(instance_guard&& other) noexcept;
  instance_guard(const instance_guard&) = delete;
  instance_guard& operator=(const instance_guard&) = delete;
  ~instance_guard();

 private:
  explicit instance_guard(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct instance_guard::attempt {
  std::optional<instance_guard> guard;
  bool held_elsewhere = false;  // without a guard and not held elsewhere: the lock file did not open
  std::filesystem::path lock_file;
  int error = 0;  // why it did not open, an errno value (EINVAL: not a plain file)
};

}  // namespace platform
