#include "platform/output_root.h"

#include "platform/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

// The picked folder as it was when the scope began. A folder still missing then is
// reached from the nearest folder of its path that existed (`fd`, opened as named),
// through the names in `missing`, which the first output that needs them makes; from
// then on `fd` is the picked folder itself and every output goes through it.
struct pinned_root {
  fs::path path;       // absolute, lexically normal: the key outputs' paths are matched against
  fs::path opened_as;  // absolute as given: opened as the kernel reads it, ".." after a link included
  std::mutex mutex;
  unique_fd fd;                      // the picked folder, or the nearest that existed
  std::vector<std::string> missing;  // the folders below `fd` still to be made, in order
  int error = 0;                     // why it cannot be: no output beneath it is tried again
  bool stood = false;                // something stood at the picked path when the scope began
  // The folders of its path made here, outermost first: each by its folder and name, and
  // which folder it was, so that only that one is ever removed again.
  struct made_folder {
    unique_fd parent;
    std::string name;
    dev_t dev;
    ino_t ino;
  };
  std::vector<made_folder> made;
};

namespace {

std::mutex g_root_mutex;
std::shared_ptr<pinned_root> g_root;

// The folders opened last beneath the root: members come from a few folders, and walking
// down from the root again for each costs a system call per component. Each was reached
// without links; a new scope forgets them.
struct opened_folder {
  const pinned_root* root;
  fs::path folder;
  unique_fd fd;
};
constexpr std::size_t folders_kept = 8;
std::vector<opened_folder> g_opened;  // the last used at the back

// Folders that could not be made, and why. An output opened in one later finds
// no folder (ENOENT); the user is told the first reason instead (EROFS, ENOSPC).
// A new scope forgets them; a few hundred are plenty for one command.
constexpr std::size_t unmade_kept = 256;
std::map<fs::path, int> g_unmade;

void remember_unmade(const fs::path& folder, const std::error_code& ec) {
  std::lock_guard lock(g_root_mutex);
  if (!ec) {
    g_unmade.erase(folder);
    return;
  }
  if (g_unmade.size() >= unmade_kept && !g_unmade.contains(folder)) g_unmade.erase(g_unmade.begin());
  g_unmade[folder] = ec.value();
}

// Why `folder`, which an output found missing, was not made; ENOENT itself when no
// attempt failed.
void explain_missing(const fs::path& folder, std::error_code& ec) {
  if (ec != std::errc::no_such_file_or_directory) return;
  std::lock_guard lock(g_root_mutex);
  if (auto it = g_unmade.find(folder); it != g_unmade.end()) ec.assign(it->second, std::generic_category());
}

// Absolute, its ".." and links left for the kernel to read.
fs::path as_given_absolute(const fs::path& p) {
  std::error_code ec;
  // An empty path is the current folder (absolute() refuses it).
  fs::path a = fs::absolute(p.empty() ? fs::path(".") : p, ec);
  return ec ? p : a;
}

fs::path normal_absolute(const fs::path& p) { return as_given_absolute(p).lexically_normal(); }

// The components of `p` below `root`, or nullopt when `p` does not lie beneath it.
std::optional<std::vector<std::string>> components_below(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r) {
    if (r->empty()) continue;  // the trailing "" of "out/"
    while (q != p.end() && q->empty()) ++q;
    if (q == p.end() || *q != *r) return std::nullopt;
    ++q;
  }
  std::vector<std::string> rest;
  for (; q != p.end(); ++q)
    if (!q->empty() && *q != ".") rest.push_back(q->native());
  for (const auto& c : rest)
    if (c == "..") return std::nullopt;
  return rest;
}

void set_errno(std::error_code& ec) { ec.assign(errno, std::generic_category()); }

// One step down from `dir` to its sub-folder `name`, never through a link.
unique_fd open_child_folder(int dir, const std::string& name) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    // Kernels without openat2: a link named `name` makes O_NOFOLLOW fail.
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  return unique_fd(static_cast<int>(fd));
}

unique_fd open_root(const fs::path& root) { return unique_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// A link in the missing name `name`'s place below `dir`, which the picked path's open did
// not follow: one that leads nowhere is said as such (ENOLINK); one that leads somewhere
// now, or that is gone again, came or went while the path was opened (folder_changed_error).
int link_in_the_way(int dir, const std::string& name) {
  struct stat link {};
  if (::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) return 0;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, 0) == 0) return folder_changed_error;
  struct stat again {};
  if (::fstatat(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != link.st_ino ||
      again.st_dev != link.st_dev)
    return folder_changed_error;
  return ENOLINK;
}

// Opens the picked folder `root` as named, as the kernel reads its path (a link there is
// followed, the user chose it, and so is ".." after it) or, when it is missing, the nearest
// folder of that path that exists, with the names below it still to make. 0, or why the
// folder cannot be had: a file in its way, a folder that may not be written, a read-only
// disk, a link that leads nowhere (ENOLINK), a path that changed while it was opened.
int open_nearest(pinned_root& root) {
  std::vector<fs::path> prefixes;  // "/", "/a", "/a/b"... ("." first for a relative path)
  fs::path p;
  for (const auto& part : root.opened_as) {
    if (part.empty()) continue;  // the trailing "" of "out/"
    p /= part;
    prefixes.push_back(p);
  }
  if (prefixes.empty() || !root.opened_as.is_absolute()) prefixes.insert(prefixes.begin(), fs::path("."));
  for (std::size_t n = prefixes.size(); n-- > 0;) {
    root.fd = open_root(prefixes[n]);
    if (root.fd) {
      std::vector<std::string> names;
      for (std::size_t i = n + 1; i < prefixes.size(); ++i) names.push_back(prefixes[i].filename().native());
      if (names.empty()) {
        root.stood = true;
        return 0;
      }
      // Made beneath it at the first output: what plainly stands in the way is said now. A
      // link in the first missing name's place was followed to nothing: no folder is made there.
      if (const int why = link_in_the_way(root.fd.get(), names.front())) return why;
      if (::faccessat(AT_FDCWD, prefixes[n].c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
      // The folders made here are real ones, so ".." below a made one is the folder above it.
      for (std::string& name : names) {
        if (name == "..") {
          if (!root.missing.empty()) root.missing.pop_back();
        } else if (name != ".") {
          root.missing.push_back(std::move(name));
        }
      }
      return 0;
    }
    const int why = errno;
    // Something at the picked path itself (a file, a folder that does not open) stands there.
    struct stat st {};
    if (n + 1 == prefixes.size() && why != ENOENT) root.stood = ::stat(prefixes[n].c_str(), &st) == 0;
    if (why != ENOENT) return why;
  }
  return ENOENT;
}

// The picked folder, made first beneath the folder that was there when `create`; while
// it is missing and not to be made, ENOENT (or why it cannot be made, once known).
int root_fd(pinned_root& root, bool create, std::error_code& ec) {
  std::lock_guard lock(root.mutex);
  while (root.fd && root.error == 0 && !root.missing.empty()) {
    const std::string& name = root.missing.front();
    bool made = false;
    if (create) {
      made = ::mkdirat(root.fd.get(), name.c_str(), 0777) == 0;
      if (!made && errno != EEXIST) {
        root.error = errno;
        break;
      }
    }
    unique_fd next = open_child_folder(root.fd.get(), name);
    if (!next) {
      // Still missing is still to be made; anything else in its place (a link, a file) refuses
      // it. What stood there a moment ago and is gone, or is no longer the folder made here,
      // changed while the command ran.
      if (errno == ENOENT && !create) break;
      root.error = (errno == ENOENT || made) ? folder_changed_error : errno;
      break;
    }
    struct stat st {};
    if (made && ::fstat(next.get(), &st) == 0)
      root.made.push_back({unique_fd(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0)), name, st.st_dev, st.st_ino});
    root.fd = std::move(next);
    root.missing.erase(root.missing.begin());
  }
  if (root.fd && root.error == 0 && root.missing.empty()) return root.fd.get();
  ec.assign(root.error != 0 ? root.error : ENOENT, std::generic_category());
  return -1;
}

// The folder `parts` below the pinned root, made on the way when `create`.
unique_fd walk(pinned_root& root, const std::vector<std::string>& parts, bool create, std::error_code& ec) {
  const int top = root_fd(root, create, ec);
  if (top < 0) return unique_fd();
  unique_fd cur;
  int dir = top;
  for (const std::string& name : parts) {
    if (create && ::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) {
      set_errno(ec);
      return unique_fd();
    }
    unique_fd next = open_child_folder(dir, name);
    if (!next) {
      set_errno(ec);
      return unique_fd();
    }
    cur = std::move(next);
    dir = cur.get();
  }
  if (!cur) {
    cur = unique_fd(::fcntl(top, F_DUPFD_CLOEXEC, 0));
    if (!cur) {
      set_errno(ec);
      return cur;
    }
  }
  ec.clear();
  return cur;
}

std::shared_ptr<pinned_root> current_root() {
  std::lock_guard lock(g_root_mutex);
  return g_root;
}

}  // namespace

output_root_scope::output_root_scope(const fs::path& root, missing_root missing)
    : pinned_(std::make_shared<pinned_root>()) {
  pinned_->path = normal_absolute(root);
  pinned_->opened_as = as_given_absolute(root);
  if (const int why = open_nearest(*pinned_)) {
    pinned_->fd.reset();
    pinned_->missing.clear();
    pinned_->error = why;
  } else if (!pinned_->missing.empty() && missing == missing_root::leave) {
    pinned_->error = ENOENT;
  }
  std::lock_guard lock(g_root_mutex);
  previous_ = std::move(g_root);
  g_root = pinned_;
  g_opened.clear();
  g_unmade.clear();
}

namespace {

std::error_code error_of(pinned_root& root) {
  std::lock_guard lock(root.mutex);
  if (root.error == 0) return {};
  return {root.error, std::generic_category()};
}

}  // namespace

std::error_code output_root_scope::error() const { return error_of(*pinned_); }

std::error_code output_root_scope::write_refusal() const {
  if (std::error_code ec = error()) return ec;
  std::lock_guard lock(pinned_->mutex);
  // A missing root's nearest folder was asked when the scope began.
  if (!pinned_->missing.empty()) return {};
  if (::faccessat(pinned_->fd.get(), "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // Kernels without faccessat2: the same question of the folder's path in /proc.
  const std::string proc = "/proc/self/fd/" + std::to_string(pinned_->fd.get());
  if (::faccessat(AT_FDCWD, proc.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  return {errno, std::generic_category()};
}

void output_root_scope::remove_made_folders() {
  std::lock_guard lock(pinned_->mutex);
  auto& made = pinned_->made;
  while (!made.empty()) {
    const pinned_root::made_folder& f = made.back();
    // Only the folder made here, and only while it is empty (rmdir refuses one that is not).
    struct stat st {};
    if (!f.parent || ::fstatat(f.parent.get(), f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_dev != f.dev || st.st_ino != f.ino || ::unlinkat(f.parent.get(), f.name.c_str(), AT_REMOVEDIR) != 0)
      break;
    made.pop_back();
  }
  made.clear();
}

output_root_scope::~output_root_scope() {
  std::lock_guard lock(g_root_mutex);
  g_root = std::move(previous_);
  g_opened.clear();
  g_unmade.clear();
}

std::optional<fs::path> current_output_root() {
  std::lock_guard lock(g_root_mutex);
  if (!g_root) return std::nullopt;
  return g_root->path;
}

std::error_code current_output_root_error() {
  const auto root = current_root();
  return root ? error_of(*root) : std::error_code();
}

bool current_output_root_stood() {
  const auto root = current_root();
  return root && root->stood;
}

namespace {

// A copy of the descriptor kept for `target` beneath `root`, if there is one.
unique_fd kept_folder(const pinned_root& root, const fs::path& target) {
  std::lock_guard lock(g_root_mutex);
  for (auto it = g_opened.rbegin(); it != g_opened.rend(); ++it)
    if (it->root == &root && it->folder == target) return unique_fd(::fcntl(it->fd.get(), F_DUPFD_CLOEXEC, 0));
  return unique_fd();
}

void keep_folder(const pinned_root& root, const fs::path& target, int fd) {
  std::lock_guard lock(g_root_mutex);
  unique_fd kept(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!kept || g_root.get() != &root) return;
  if (g_opened.size() == folders_kept) g_opened.erase(g_opened.begin());
  g_opened.push_back({&root, target, std::move(kept)});
}

}  // namespace

unique_fd open_output_folder(const fs::path& folder, std::error_code& ec) {
  const fs::path target = normal_absolute(folder.empty() ? fs::path(".") : folder);
  if (const auto root = current_root())
    if (auto parts = components_below(root->path, target)) {
      if (unique_fd kept = kept_folder(*root, target)) {
        ec.clear();
        return kept;
      }
      unique_fd fd = walk(*root, *parts, false, ec);
      if (fd)
        keep_folder(*root, target, fd.get());
      else
        explain_missing(target, ec);
      return fd;
    }
  // Outside the root, as the kernel reads the name.
  unique_fd fd(::open(as_given_absolute(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    set_errno(ec);
    explain_missing(target, ec);
  } else {
    ec.clear();
  }
  return fd;
}

bool make_output_folders(const fs::path& folder, std::error_code& ec) {
  const fs::path target = normal_absolute(folder);
  if (const auto root = current_root())
    if (auto parts = components_below(root->path, target)) {
      if (kept_folder(*root, target)) {
        ec.clear();
        return true;
      }
      unique_fd fd = walk(*root, *parts, true, ec);
      if (fd) keep_folder(*root, target, fd.get());
      remember_unmade(target, ec);
      return static_cast<bool>(fd);
    }
  const fs::path as_given = as_given_absolute(folder);
  fs::create_directories(as_given, ec);
  if (!ec && !fs::is_directory(as_given, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  remember_unmade(target, ec);
  return !ec;
}

unique_fd open_output_file(const fs::path& path, int flags, mode_t mode, std::error_code& ec) {
  unique_fd dir = open_output_folder(path.parent_path(), ec);
  if (!dir) return dir;
  unique_fd fd(::openat(dir.get(), path.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd)
    set_errno(ec);
  else
    ec.clear();
  return fd;
}

unique_fd create_output_part_file(const fs::path& path, int flags, mode_t mode, part_file_mark& mark,
                                  std::error_code& ec) {
  unique_fd dir = open_output_folder(path.parent_path(), ec);
  if (!dir) return dir;
  const std::string name = path.filename().native();
  unique_fd fd;
  mark.create(dir.get(), name, [&] {
    fd = unique_fd(::openat(dir.get(), name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    return static_cast<bool>(fd);
  });
  if (!fd)
    set_errno(ec);
  else
    ec.clear();
  return fd;
}

unique_fd open_output_for_reading(const fs::path& path, std::error_code& ec) {
  unique_fd dir = open_output_folder(path.parent_path(), ec);
  if (!dir) return dir;
  return open_regular_for_reading_at(dir.get(), path.filename().c_str(), O_NOFOLLOW, ec);
}

bool remove_output_file(const fs::path& path, std::error_code& ec) {
  unique_fd dir = open_output_folder(path.parent_path(), ec);
  if (!dir) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return !ec;
  }
  if (::unlinkat(dir.get(), path.filename().c_str(), 0) != 0 && errno != ENOENT) {
    set_errno(ec);
    return false;
  }
  ec.clear();
  return true;
}

bool output_entry_status(const fs::path& path, struct stat& st, std::error_code& ec) {
  // The picked folder itself is the one the door opened.
  if (const auto root = current_root(); root && root->path == normal_absolute(path)) {
    const int fd = root_fd(*root, false, ec);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0) {
      set_errno(ec);
      return false;
    }
    ec.clear();
    return true;
  }
  unique_fd dir = open_output_folder(path.parent_path(), ec);
  if (!dir) return false;
  if (::fstatat(dir.get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    set_errno(ec);
    return false;
  }
  ec.clear();
  return true;
}

bool same_output_file(const fs::path& path, const struct stat& file) {
  struct stat st {};
  std::error_code ec;
  return output_entry_status(path, st, ec) && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

bool move_output_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
  unique_fd from_dir = open_output_folder(from.parent_path(), ec);
  if (!from_dir) return false;
  unique_fd to_dir = open_output_folder(to.parent_path(), ec);
  if (!to_dir) return false;
  // Only a file moves: a folder or a link in its place is not taken along.
  struct stat st {};
  if (::fstatat(from_dir.get(), from.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    set_errno(ec);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ec.assign(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category());
    return false;
  }
  if (::renameat(from_dir.get(), from.filename().c_str(), to_dir.get(), to.filename().c_str()) != 0) {
    set_errno(ec);
    return false;
  }
  ec.clear();
  return true;
}

}  // namespace platform
