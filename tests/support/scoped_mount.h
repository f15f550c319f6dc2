// Folders that refuse writes, for tests of what the programs do when a save
// cannot be written: a read-only folder and a small file system that is
// filled up. Mounting needs root and a system that allows it; ok() says
// whether the folder is ready, and why() why not. Whatever was done is undone
// when the object goes, on every path out of the test.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

class scoped_mount {
 public:
  // The folder made read-only with what it holds: mounted read-only over
  // itself when we are root (who writes through permissions), else its write
  // permission taken away.
  static scoped_mount read_only(const std::filesystem::path& folder);
  // A new, empty file system of `bytes` over the folder (root only).
  static scoped_mount small_file_system(const std::filesystem::path& folder, std::size_t bytes);

  ~scoped_mount();
  scoped_mount(scoped_mount&& other) noexcept;
  scoped_mount(const scoped_mount&) = delete;
  scoped_mount& operator=(const scoped_mount&) = delete;
  scoped_mount& operator=(scoped_mount&&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  explicit scoped_mount(std::filesystem::path folder) : folder_(std::move(folder)) {}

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
