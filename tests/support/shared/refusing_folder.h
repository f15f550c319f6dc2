// Folders that refuse what is written into them, for tests of how a program
// ends on a read-only or a full disk. Root writes through permissions, so as
// root the folder becomes a mount of its own (read-only over itself, or a
// small tmpfs), in a mount namespace of this process where the system allows
// one, so nothing outside the test sees it. Otherwise a read-only folder has
// its write permission taken away. ready() says whether the folder refuses,
// why() why not; whatever was done is undone when the object goes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

class refusing_folder {
 public:
  // `folder` (existing) refuses every write, keeping what it holds: EROFS as root, EACCES otherwise.
  static refusing_folder read_only(const std::filesystem::path& folder);
  // A new, empty file system of `bytes` over `folder`: a write past that fails with ENOSPC. Root only.
  static refusing_folder full_after(const std::filesystem::path& folder, std::size_t bytes);

  ~refusing_folder();
  refusing_folder(refusing_folder&& other) noexcept;
  refusing_folder(const refusing_folder&) = delete;
  refusing_folder& operator=(const refusing_folder&) = delete;
  refusing_folder& operator=(refusing_folder&&) = delete;

  bool ready() const { return why_.empty(); }
  // Empty when ready; else why the folder could not be made to refuse.
  const std::string& why() const { return why_; }

 private:
  explicit refusing_folder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
  bool mounted_ = false;
  mode_t old_mode_ = 0;
  bool mode_changed_ = false;
  std::string why_;
};

// Fills the small file system that holds `folder` with a file of that name
// until a write fails for want of space; false when it failed for another
// reason, or when the file system is not a small one (above 16 MB).
bool fill_up(const std::filesystem::path& folder, const std::string& name = "filler");

}  // namespace test_support
