#include "platform/process.h"

#include "common/shared_texts.h"
#include "common/shown_text.h"
#include "platform/environment.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <iostream>
#include <string>

extern char** environ;

namespace platform {

std::optional<int> spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back(program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The child inherits none of our descriptors beyond the standard three.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  int r = ::posix_spawn(&pid, storage.front().c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return std::nullopt;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

namespace {

std::string who_may_write(mode_t mode) {
  if ((mode & S_IWGRP) && (mode & S_IWOTH)) return "グループと他のユーザー";
  return (mode & S_IWGRP) ? "グループ" : "他のユーザー";
}

std::string octal_mode(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// Another user's file in our folder may be anything: not started.
std::string foreign_owner(uid_t owner, uid_t front_owner) {
  return "所有者（ユーザー番号 " + std::to_string(owner) + "）が root でもこのプログラムの所有者（ユーザー番号 " +
         std::to_string(front_owner) + "）でもありません";
}

// `path` from the folder `dir`, following no link anywhere on the way: one
// there may have been put by another user in a folder everyone may write. A
// link as the last part is opened itself (O_PATH), for the caller to refuse.
// Fails with ELOOP where a link stands on the way.
unique_fd open_without_links(int dir, const std::string& path) {
  open_how how{};
  how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return unique_fd(static_cast<int>(fd));
  // Kernels without openat2: one part at a time, each looked at on its own descriptor.
  if (path.empty()) {
    errno = ENOENT;
    return unique_fd();
  }
  unique_fd at;  // none yet: `dir` itself
  if (path.front() == '/') {
    at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at) return at;
  }
  for (std::size_t from = path.find_first_not_of('/'); from != std::string::npos;) {
    const std::size_t end = path.find('/', from);
    const std::size_t next = path.find_first_not_of('/', end);
    unique_fd part(
        ::openat(at ? at.get() : dir, path.substr(from, end - from).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!part) return part;
    // A part with a slash after it is a folder to pass through, not a link.
    if (end != std::string::npos) {
      struct stat st {};
      if (::fstat(part.get(), &st) != 0) return unique_fd();
      if (!S_ISDIR(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        return unique_fd();
      }
    }
    at = std::move(part);
    from = next;
  }
  return at;
}

}  // namespace

checked_window_program open_window_program(const std::filesystem::path& program, uid_t front_owner) {
  auto trusted = [front_owner](uid_t uid) { return uid == 0 || uid == front_owner; };
  auto refused = [](std::string reason) { return checked_window_program{unique_fd(), std::move(reason)}; };
  // Everything below is decided on descriptors: a name looked at twice could
  // lead somewhere else the second time (another user planting a link in a
  // shared folder between the look and the start).
  const std::filesystem::path folder_name = program.has_parent_path() ? program.parent_path() : ".";
  unique_fd folder(::open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return refused(common::text_start_reason(errno));
  unique_fd fd(::openat(folder.get(), program.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return refused(common::text_start_reason(errno));
  if (S_ISLNK(st.st_mode)) {
    // A link planted in a shared folder would lead to any program of the
    // machine; one of ours or root's cannot be replaced there by others.
    if (!trusted(st.st_uid)) return refused("リンクの" + foreign_owner(st.st_uid, front_owner));
    // Followed once, from the link's own folder, and through no other link:
    // one on the way or behind it is not followed, as its owner is not looked at.
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(fd.get(), "", target.data(), target.size());
    if (n < 0) return refused(common::text_start_reason(errno));
    // A target that fills the buffer may have been cut: no path that long opens.
    if (n >= PATH_MAX) return refused(common::text_start_reason(ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(n));
    const struct stat link = st;
    fd = open_without_links(folder.get(), target);
    // A link on the way is said as one behind the link is.
    if (!fd) return refused(common::text_start_reason(errno == ELOOP ? EINVAL : errno));
    if (::fstat(fd.get(), &st) != 0) return refused(common::text_start_reason(errno));
    if (S_ISLNK(st.st_mode)) {
      const bool itself = st.st_dev == link.st_dev && st.st_ino == link.st_ino;
      return refused(common::text_start_reason(itself ? ELOOP : EINVAL));
    }
  }
  if (S_ISDIR(st.st_mode)) return refused(common::text_start_reason(EISDIR));
  if (!S_ISREG(st.st_mode)) return refused(common::text_start_reason(EINVAL));
  if (!trusted(st.st_uid)) return refused(foreign_owner(st.st_uid, front_owner));
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return refused(who_may_write(st.st_mode) + "が書き換えられます（モード " + octal_mode(st.st_mode) + "）");
  return checked_window_program{std::move(fd), ""};
}

int become_window_program(std::string_view window_program, char** argv, std::string_view who) {
  // Beside our own image only: a relative name would be looked for in the working folder.
  const std::filesystem::path own = own_executable();
  std::string tried(window_program);
  std::string reason;
  if (own.empty()) {
    reason = common::text_own_folder_unknown;
  } else {
    const std::filesystem::path program = own.parent_path() / window_program;
    tried = program.string();
    // The front's owner is that of the file this process runs.
    struct stat self {};
    const uid_t front_owner = ::stat("/proc/self/exe", &self) == 0 ? self.st_uid : 0;
    checked_window_program checked = open_window_program(program, front_owner);
    reason = checked.reason;
    if (checked.file) {
      // Whatever the streams still hold would go with our image.
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      ::fexecve(checked.file.get(), argv, environ);
      // A script is read by its interpreter through the descriptor, so that
      // one must stay open across the start.
      if (errno == ENOENT && ::fcntl(checked.file.get(), F_SETFD, 0) == 0) ::fexecve(checked.file.get(), argv, environ);
      // The file was there: a missing name now is the loader or interpreter it asks for.
      reason = errno == ENOENT ? "このプログラムが使うローダーかインタプリタが見つかりません"
                               : common::text_start_reason(errno);
    }
  }
  // The path is the front's own folder, which may be named with anything.
  std::cerr << who << ": ウィンドウのプログラムを起動できません: " << common::shown_text(tried) << "（" << reason
            << "）\n";
  return 1;
}

}  // namespace platform
