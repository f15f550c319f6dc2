// One running instance per name: an flock on a lock file, atomic, and gone
// with the process however it ends.
#pragma once

#include <optional>
#include <string_view>

namespace platform {

class instance_guard {
 public:
  // The guard for `name`, or nullopt when another process holds it.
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

}  // namespace platform
