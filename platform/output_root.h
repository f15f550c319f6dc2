// The one door through which outputs are created, and read back. The folder the
// user picked for a command is opened once, when the command starts; while it does
// not exist yet, the nearest folder of its path that does is opened instead, and the
// first output makes the missing folders beneath that descriptor. Every output
// beneath it is reached from that descriptor without following any symbolic link:
// a link planted inside it (out/bg -> ../elsewhere), or the picked folder (or one
// above it) renamed or swapped for a link while the command runs, cannot send a
// member somewhere else, nor make a conversion read a file from there. The picked
// folder itself may be a link: the user chose it, and it is followed when it is
// opened (as is any link above it).
#pragma once

#include "platform/fd_io.h"
#include "platform/part_files.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace platform {

struct pinned_root;

// What a scope does with a root that does not exist yet.
enum class missing_root { make, leave };

// While alive, outputs whose paths lie lexically beneath `root` are created
// only through real folders below the folder `root` named when the scope
// began; when it was missing then, below the nearest folder of its path that
// existed, where the first output makes it (nothing to write, no folder made).
// One command runs at a time, so there is one root; a nested scope wins until
// it ends.
class output_root_scope {
 public:
  explicit output_root_scope(const std::filesystem::path& root, missing_root missing = missing_root::make);
  ~output_root_scope();
  output_root_scope(const output_root_scope&) = delete;
  output_root_scope& operator=(const output_root_scope&) = delete;

  // Why the root cannot be opened, or, when missing, made (a file in its way,
  // a folder that may not be written, a read-only disk, a link that leads
  // nowhere: ENOLINK); empty while nothing stands in the way. What is plain
  // when the scope begins is known then; what only making it shows (a file
  // system that refuses new folders) from the first output that tried. Every
  // output beneath it then fails with this reason.
  std::error_code error() const;

 private:
  std::shared_ptr<pinned_root> pinned_;
  std::shared_ptr<pinned_root> previous_;
};

// The current root (absolute, lexically normal), if a scope is alive.
std::optional<std::filesystem::path> current_output_root();

// The current scope's error(); empty without a scope.
std::error_code current_output_root_error();

// Opens `folder` to create entries in it. Beneath the current root it is
// reached from the root's descriptor without following any link (a link gives
// ELOOP); elsewhere it is opened as named.
unique_fd open_output_folder(const std::filesystem::path& folder, std::error_code& ec);

// Creates `folder` and its missing parents, through the same door.
bool make_output_folders(const std::filesystem::path& folder, std::error_code& ec);

// Opens (creates, with `flags` such as O_WRONLY | O_CREAT) the file `path`
// through the door; the file itself is never followed if it is a link.
unique_fd open_output_file(const std::filesystem::path& path, int flags, mode_t mode, std::error_code& ec);

// Creates the file `path` (O_CREAT | O_EXCL are added to `flags`) through the
// door as a file of the run's own that it removes again (a scratch file, a
// probe), marked so that a signal that ends the process removes it too.
unique_fd create_output_part_file(const std::filesystem::path& path, int flags, mode_t mode, part_file_mark& mark,
                                  std::error_code& ec);

// Opens the regular file `path` that the run wrote, to read it back, through the
// same door: neither the file nor a folder on the way is followed if it is a link
// (ELOOP); a folder gives EISDIR, anything else that is not a regular file EINVAL.
unique_fd open_output_for_reading(const std::filesystem::path& path, std::error_code& ec);

// Removes the file `path` through the same door (never a folder, never through
// a link); true when it is gone, a file already missing included.
bool remove_output_file(const std::filesystem::path& path, std::error_code& ec);

}  // namespace platform
