// An output file written unnamed (or under a temporary name) beside its target
// and put in place only when complete, so a failure never leaves a torn file
// and an existing file of the target's name stays intact until then.
#pragma once

#include "platform/pending_file.h"

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace qm {

// Who tells the user that a staged file failed: the run's record, or the
// caller (from error()), which names the file in its own words.
enum class staged_failures { recorded, left_to_caller };

class staged_file {
 public:
  explicit staged_file(std::filesystem::path target, staged_failures failures = staged_failures::recorded)
      : target_(std::move(target)), failures_(failures) {}
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;
  // A file given up after a failed write is a failure of the run.
  ~staged_file();

  // Creates the pending file (mode 0666 less the umask). A
  // failure is recorded as one of the run's (run_outcome.h).
  bool open();
  // Why the last open(), write or commit() failed (an errno; 0 when none did or the system said nothing).
  int error() const { return error_; }
  std::FILE* file() const { return file_; }
  // Writes the blocks, in order, straight to the file after what file() holds:
  // large output gathered from several buffers goes out in one call, without a
  // copy through stdio's buffer. False when that fails, which fails the file as
  // a failed write through file() does.
  bool write_gathered(std::span<const iovec> blocks);

  // Flushes and closes the pending file and puts it in place over the target.
  // False, with the pending file removed and the failure recorded, when any
  // write or the naming failed.
  bool commit();
  // Closes and removes the pending file; the target is untouched.
  void discard();

 private:
  void record(int error);

  std::filesystem::path target_;
  staged_failures failures_;
  int error_ = 0;
  std::optional<platform::pending_file> pending_;
  std::FILE* file_ = nullptr;  // over a duplicate of the pending file's descriptor
  int write_error_ = 0;        // of a failed write_gathered()
};

// True when the output `output`, looked at through the output door (the entry
// itself, as the write would meet it), is the input: the file `input` names (the
// user's pick, read as named), or the one the open `input` reads.
bool output_is_input(const std::filesystem::path& input, const std::filesystem::path& output);
bool output_is_input(std::FILE* input, const std::filesystem::path& output);

// Writes `bytes` (each XORed with `key`) to `path` through a staged file.
// False, with `path` untouched, when that fails.
bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::uint8_t key = 0);

// A stdio file closed on scope exit.
struct file_closer {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// A conversion's input, open for reading ("rb"; a regular file only, never a
// folder or a named pipe), and the path it is told by.
struct conversion_input {
  std::filesystem::path path;
  unique_file file;  // null when it did not open
  int error = 0;     // then why (an errno)
};
// A file the user picked, opened as named (a link is followed: the user chose it).
conversion_input picked_input(const std::filesystem::path& p);
// A file this run wrote, read back through the output door: from the folder it was
// written in, and never through a link (platform/output_root.h).
conversion_input written_input(const std::filesystem::path& p);

}  // namespace qm
