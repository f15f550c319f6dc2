// A file written under a temporary name beside its target, or under no name at
// all where the file system allows it. It takes the target's name only when
// complete, and is removed if it never does (a temporary name also when the
// process is ended by a signal: part_files.h), so a failed or interrupted
// write never leaves a torn file or harms the old one.
#pragma once

#include "platform/fd_io.h"
#include "platform/part_files.h"

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

struct pending_file_options {
  mode_t mode = 0666;       // of the finished file, less the umask
  bool exact_mode = false;  // the finished file gets `mode` whatever the umask (private while written)
  bool sync = false;        // on disk before it takes the target's name
  // Nameless while written (an unnamed file in the target's folder), linked in
  // place when complete if the name is free: no temporary name to create and
  // remove. A taken name, or a file system without unnamed files, takes the
  // temporary name and the rename.
  bool unnamed = false;
};

class pending_file {
 public:
  // Creates the file in the target's folder, through the output door
  // (platform/output_root.h); check ok(), and error() for why not.
  explicit pending_file(std::filesystem::path target, pending_file_options options = {});
  ~pending_file() { discard(); }
  pending_file(const pending_file&) = delete;
  pending_file& operator=(const pending_file&) = delete;

  bool ok() const { return static_cast<bool>(fd_); }
  // The errno of the last failure (creating, writing through commit, renaming); 0 if none.
  int error() const { return error_; }
  int fd() const { return fd_.get(); }
  const std::filesystem::path& target() const { return target_; }
  // A buffered stdio stream over a duplicate of the descriptor, for writers
  // that take a FILE*; null (errno set) when none can be made. Its owner
  // closes it before commit(): a late write error shows in fclose's answer.
  std::FILE* open_stream() const;

  // Closes the file and gives it the target's name: over an existing target only
  // when `replace` (else it fails with EEXIST, the target untouched). On failure
  // the file is removed.
  bool commit(bool replace = true);
  // Closes and removes the file.
  void discard();

 private:
  bool create_named(mode_t mode);
  bool take_temporary_name();
  bool copy_to_named();

  std::filesystem::path target_;
  std::string temp_name_;  // in dir_; empty once renamed or removed, and while the file has no name
  part_file_mark mark_;    // on temp_name_ while it names the file
  pending_file_options options_;
  unique_fd dir_, fd_;
  bool nameless_ = false;  // fd_ is an unnamed file
  int error_ = 0;
};

// Writes `n` bytes as the whole new content of `target` through a pending file;
// on failure `error` (when given) gets the errno.
bool write_file_replacing(const std::filesystem::path& target, const void* p, std::size_t n,
                          pending_file_options options = {}, int* error = nullptr);

// Whether `name` is a temporary name that a pending file for a target named
// `target_name` takes (".NAME.part-" and eight hexadecimal digits): what a
// killed writer leaves behind, and nothing else.
bool is_pending_name_of(std::string_view name, std::string_view target_name);

// Test hook: the unnamed road's system calls fail with these errnos (0: as the
// system answers): creating the file, linking it by descriptor, linking it
// through /proc. Setting them forgets which way of linking worked.
struct unnamed_file_faults {
  int create = 0;
  int link_by_descriptor = 0;
  int link_through_proc = 0;
};
void set_unnamed_file_faults(unnamed_file_faults faults);

}  // namespace platform
