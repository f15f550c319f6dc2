// A file being written under a temporary name beside its final one; it takes
// its name only when complete, and is removed if it never does.
#pragma once

#include <filesystem>
#include <system_error>

namespace wardpress {

class pending_file {
 public:
  // Creates the temporary file in the folder of `target`; check ok().
  explicit pending_file(std::filesystem::path target);
  ~pending_file();
  pending_file(const pending_file&) = delete;
  pending_file& operator=(const pending_file&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Flushes to disk, gives the file the usual mode for new files and renames
  // it to the target: over an existing target only when `replace`.
  bool commit(bool replace);

 private:
  std::filesystem::path target_, temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace wardpress
