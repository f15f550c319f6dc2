// Starting a program with an argument vector (no shell) and waiting for it,
// or handing this process over to the window program beside it.
#pragma once

#include "platform/fd_io.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts `program` with argv = {program, args...} and waits for it to end.
// Returns its exit status (128 + signal when killed); nullopt when it could not be started.
std::optional<int> spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args = {});

// The window program at `program`, opened (O_PATH) to be started through that
// very descriptor, or why it may not be: it must be a regular file owned by
// root or by `front_owner` that neither group nor others may write; when the
// name is a link, the link too must be owned by one of them, and it is
// followed once, through no other link (a link to a link, or one on the way
// in its target, is refused).
struct checked_window_program {
  unique_fd file;
  std::string reason;  // empty when `file` may be started
};
checked_window_program open_window_program(const std::filesystem::path& program, uid_t front_owner);

// The window road of a program whose own image links no window toolkit, so
// that its headless starts load none: `window_program`, in the folder of our
// own executable and passing open_window_program, takes this process's place
// with the same argv (same pid, same environment and descriptors). Returns
// only when it could not: 1, with "who: " and the reason on standard error.
int become_window_program(std::string_view window_program, char** argv, std::string_view who);

}  // namespace platform
