// Files and folders as the system asks for them: a folder is never a file,
// listings are sorted and case-insensitive, a move never replaces unless it
// says so. Every rename of the programs goes through here or pending_file.h.
#pragma once

#include "platform/fd_io.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// True only for an existing regular file (or a link to one); a folder is not a file.
bool file_exists(const std::filesystem::path& p);
bool folder_exists(const std::filesystem::path& p);

// 64-bit size of a regular file; nullopt for a folder or a missing file.
std::optional<std::uint64_t> file_size(const std::filesystem::path& p);

// Entries of `folder` whose names match `pattern` ("*" and "?", ASCII case
// folded), sorted by name without regard to case. Files and folders both.
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder, std::string_view pattern = "*");

// The same for a folder beneath the output root, listed through the output door
// (platform/output_root.h): never through a link. nullopt when it does not open.
std::optional<std::vector<std::filesystem::path>> list_output_folder(const std::filesystem::path& folder,
                                                                     std::string_view pattern = "*");

// Glob match of a file name, ASCII case-insensitive; "*.*" also matches names without a dot.
bool name_matches(std::string_view name, std::string_view pattern);

// The one no-replace rename within a file system, relative to folder
// descriptors (AT_FDCWD for plain paths): false with errno set (EEXIST when
// `to` exists, EXDEV across file systems).
bool rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to);

// Moves `from` to `to`, never replacing an existing `to` (fails with EEXIST). A
// regular file also moves to another file system (copied, synced, then unlinked).
bool move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
// The same for the name `from` in the folder `from_dir` and `to` in `to_dir`; the
// file is read through its folder's descriptor, never through a link.
bool move_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to, std::error_code& ec);

// A folder reached as open_folder_trusting_own_links reaches it, or why not.
struct trusted_folder {
  unique_fd fd;              // O_PATH
  int error = 0;             // an errno when `fd` is not had
  std::string foreign_link;  // where a link of another user stood on the way (error EPERM)
  uid_t link_owner = 0;      // and who owns it
};
// The folder `folder` (an absolute path), walked from "/" one name at a time on
// descriptors. A link on the way is followed only when root or this process's
// effective user owns it, as the front trusts only theirs: another user's, in a
// folder of theirs, could lead anywhere. Its target is walked the same way, 40
// links at most (ELOOP beyond).
trusted_folder open_folder_trusting_own_links(const std::filesystem::path& folder);

// Moves `from` to `to` within one file system, taking the name from whatever
// held it in one step (a link there is replaced, never followed; a folder is
// not: EISDIR). For a copy kept aside where the newest one wins.
bool move_replacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Opens an existing regular file for reading. Anything else (a folder, named
// pipe, socket or device) is refused before it can block: ec says why
// (EISDIR for a folder, EINVAL for the others).
unique_fd open_regular_for_reading(const std::filesystem::path& p, std::error_code& ec);
// The same for `name` in the folder `dir`, with more open flags (O_NOFOLLOW).
unique_fd open_regular_for_reading_at(int dir, const char* name, int flags, std::error_code& ec);
// Creates `folder` and its missing parents, through the output door
// (platform/output_root.h). True when it is a folder afterwards.
bool make_folders(const std::filesystem::path& folder);

}  // namespace platform
