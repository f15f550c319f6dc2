// The one door through which outputs are created. Beneath the folder the user
// picked for a command no symbolic link is followed, so a link planted inside
// it (out/bg -> ../elsewhere) cannot send a member somewhere else. The picked
// folder itself may be a link: the user chose it.
#pragma once

#include "platform/fd_io.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {

// While alive, outputs whose paths lie lexically beneath `root` are created
// only through real folders below it. One command runs at a time, so there is
// one root; a nested scope wins until it ends.
class output_root_scope {
 public:
  explicit output_root_scope(const std::filesystem::path& root);
  ~output_root_scope();
  output_root_scope(const output_root_scope&) = delete;
  output_root_scope& operator=(const output_root_scope&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

// The current root (absolute, lexically normal), if a scope is alive.
std::optional<std::filesystem::path> current_output_root();

// Opens `folder` to create entries in it. Beneath the current root it is
// reached from the root's descriptor without following any link (a link gives
// ELOOP); elsewhere it is opened as named.
unique_fd open_output_folder(const std::filesystem::path& folder, std::error_code& ec);

// Creates `folder` and its missing parents, through the same door.
bool make_output_folders(const std::filesystem::path& folder, std::error_code& ec);

// Opens (creates, with `flags` such as O_WRONLY | O_CREAT) the file `path`
// through the door; the file itself is never followed if it is a link.
unique_fd open_output_file(const std::filesystem::path& path, int flags, mode_t mode, std::error_code& ec);

}  // namespace platform
