// The one door through which outputs are created, and read back. The folder the
// user picked for a command is opened once, when the command starts; while it does
// not exist yet, the nearest folder of its path that does is opened instead, and the
// first output makes the missing folders beneath that descriptor. Every output
// beneath it is reached from that descriptor without following any symbolic link:
// a link planted inside it (out/bg -> ../elsewhere), or the picked folder (or one
// above it) renamed or swapped for a link while the command runs, cannot send a
// member somewhere else, nor make a conversion read a file from there. The picked
// folder itself may be a link: the user chose it, and it is followed when it is
// opened (as is any link above it). Its path is read as the kernel reads it, as
// ls and cp do: with lk -> deep/inner, "lk/../dd" is deep/dd, whatever "./dd" holds;
// every question a command asks of its outputs goes through the same descriptor.
#pragma once

#include "platform/fd_io.h"
#include "platform/part_files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace platform {

// The door's word for a picked path that changed while the command ran: a link that
// came (or went) where a missing folder was to be made, or the folder made there
// replaced by something else. A local file system never gives it.
inline constexpr int folder_changed_error = ESTALE;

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
  // nowhere: ENOLINK, a path that changed meanwhile: folder_changed_error);
  // empty while nothing stands in the way. What is plain
  // when the scope begins is known then; what only making it shows (a file
  // system that refuses new folders) from the first output that tried. Every
  // output beneath it then fails with this reason.
  std::error_code error() const;

  // error(), or when the root stands, why this process may not create entries
  // in it (another user's folder, a read-only disk); empty when it may.
  std::error_code write_refusal() const;

  // Removes again the folders of the root's path that this scope made (the root and
  // those above it that were missing), innermost first, each only while it is empty
  // and still the folder made here: for a command that wrote nothing after all.
  void remove_made_folders();

 private:
  std::shared_ptr<pinned_root> pinned_;
  std::shared_ptr<pinned_root> previous_;
};

// The current root (absolute, lexically normal), if a scope is alive.
std::optional<std::filesystem::path> current_output_root();

// The current scope's error(); empty without a scope.
std::error_code current_output_root_error();

// Whether something stood at the current root's path (as the kernel read it) when its
// scope began, a folder or a file in its place: what then cannot serve may not be
// written, rather than not be made. False without a scope.
bool current_output_root_stood();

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

// The entry `path` itself (a link is not followed) through the same door: false
// with ENOENT when it, or a folder on its way, is not there. The root itself is the
// folder the door opened.
bool output_entry_status(const std::filesystem::path& path, struct stat& st, std::error_code& ec);

// Whether the entry `path`, looked at as output_entry_status does, is the file `file`
// describes (one device, one inode); false when it is not there.
bool same_output_file(const std::filesystem::path& path, const struct stat& file);

// Moves the regular file `from` to `to` within the same door, replacing what
// `to` names unless it is a folder (never a folder or a link at `from`).
bool move_output_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Removes the file `path` through the same door (never a folder, never through
// a link); true when it is gone, a file already missing included.
bool remove_output_file(const std::filesystem::path& path, std::error_code& ec);

}  // namespace platform
