// Folders that refuse what is written into them, for tests of how a run ends
// on a read-only or a full disk. Root writes through permissions, so as root
// the folder becomes a mount of its own (read-only, or a small tmpfs) in a
// mount namespace of this process: nothing outside the test sees it. Where
// that is not allowed, `ready()` is false and `why` says so; the test skips.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

class refusing_folder {
 public:
  // `folder` (existing) refuses every write: EROFS as root, EACCES otherwise.
  static refusing_folder read_only(const std::filesystem::path& folder);
  // `folder` (existing, empty) holds at most about `bytes`: a write past that fails
  // with ENOSPC. Root only.
  static refusing_folder full_after(const std::filesystem::path& folder, std::size_t bytes);

  ~refusing_folder();
  refusing_folder(refusing_folder&& other) noexcept;
  refusing_folder(const refusing_folder&) = delete;
  refusing_folder& operator=(const refusing_folder&) = delete;
  refusing_folder& operator=(refusing_folder&&) = delete;

  bool ready() const { return why.empty(); }
  // Empty when ready; else why the folder could not be made to refuse.
  std::string why;

 private:
  enum class kind { none, mounted, permissions };
  refusing_folder() = default;

  std::filesystem::path folder_;
  kind kind_ = kind::none;
};

}  // namespace test_support
