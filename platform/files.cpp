#include "platform/files.h"

#include "platform/output_root.h"
#include "platform/part_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence starting at s[i], so that "?" takes one
// character of a native name, not one byte of it.
std::size_t char_length(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool less_nocase(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(fold(a[i]));
    auto cb = static_cast<unsigned char>(fold(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names that differ only in case keep a fixed order
}

// Copies a regular file to a fresh name beside `to`, then links it into place
// (link refuses an existing target), for a move between file systems. Both are
// named in folders opened through the output door, and the file is read through
// it too: a link in its place is not followed.
bool move_across_devices(int from_dir, const std::string& from, int to_dir, const std::string& to,
                         std::error_code& ec) {
  const unique_fd in = open_regular_for_reading_at(from_dir, from.c_str(), O_NOFOLLOW, ec);
  struct stat st {};
  if (!in || ::fstat(in.get(), &st) != 0) {
    if (in) ec.assign(errno, std::generic_category());
    if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument)
      ec = std::make_error_code(std::errc::operation_not_supported);
    return false;
  }
  struct stat there {};
  if (::fstatat(to_dir, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    // Spares a useless copy; link() below is what really refuses.
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  // The temporary name must fit in a directory entry whatever the target's length.
  std::string stem = to;
  if (stem.size() > NAME_MAX - 32) {
    std::size_t n = NAME_MAX - 32;
    while (n > 0 && (static_cast<unsigned char>(stem[n]) & 0xC0) == 0x80) --n;
    stem.resize(n);
  }
  const std::string tmp = stem + ".part-" + std::to_string(::getpid());
  unique_fd out;
  // Removed too by a signal that ends the process while it is written.
  part_file_mark mark;
  mark.create(to_dir, tmp, [&] {
    out = unique_fd(
        ::openat(to_dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    return static_cast<bool>(out);
  });
  if (!out) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  auto fail = [&](int err) {
    ec.assign(err, std::generic_category());
    ::unlinkat(to_dir, tmp.c_str(), 0);
    return false;
  };
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const std::ptrdiff_t n = read_full(in.get(), buffer.data(), buffer.size());
    if (n < 0) return fail(errno);
    if (n == 0) break;
    if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) return fail(errno);
  }
  // The original goes below, so the copy must be on disk first.
  if (::fsync(out.get()) != 0 || !out.close()) return fail(errno);
  if (::linkat(to_dir, tmp.c_str(), to_dir, to.c_str(), 0) != 0) return fail(errno);
  ::unlinkat(to_dir, tmp.c_str(), 0);
  mark.clear();
  // The copy is complete and in place; only now does the original go.
  if (::unlinkat(from_dir, from.c_str(), 0) != 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  ec.clear();
  return true;
}

}  // namespace

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool folder_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::optional<std::uint64_t> file_size(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool name_matches(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") return true;
  // Greedy match with one back-tracking point: the last "*" seen.
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += char_length(name, n);
    } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_n += char_length(name, star_n);
      n = star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

std::vector<fs::path> sorted_paths(const fs::path& folder, std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), less_nocase);
  std::vector<fs::path> out;
  out.reserve(names.size());
  for (const auto& name : names) out.push_back(folder / name);
  return out;
}

}  // namespace

std::vector<fs::path> list_folder(const fs::path& folder, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name_matches(name, pattern)) names.push_back(std::move(name));
  }
  return sorted_paths(folder, std::move(names));
}

std::optional<std::vector<fs::path>> list_output_folder(const fs::path& folder, std::string_view pattern) {
  std::error_code ec;
  const unique_fd dir = open_output_folder(folder, ec);
  if (!dir) return std::nullopt;
  unique_fd listed(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* d = listed ? ::fdopendir(listed.get()) : nullptr;
  if (!d) return std::nullopt;
  listed.release();
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != ".." && name_matches(name, pattern)) names.emplace_back(name);
  }
  ::closedir(d);
  return sorted_paths(folder, std::move(names));
}

bool rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing; link() refuses an
  // existing target just as atomically. A folder cannot be linked: it is
  // renamed when nothing has the name.
  struct stat st {};
  if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return false;
    }
    return ::renameat(from_dir, from, to_dir, to) == 0;
  }
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return false;
  return ::unlinkat(from_dir, from, 0) == 0;
}

bool move_no_replace(const fs::path& from, const fs::path& to, std::error_code& ec) {
  // Both folders through the output door: beneath the picked folder a name
  // leads only into the folder the command was given.
  const unique_fd from_dir = open_output_folder(from.parent_path(), ec);
  if (!from_dir) return false;
  const unique_fd to_dir = open_output_folder(to.parent_path(), ec);
  if (!to_dir) return false;
  return move_no_replace_at(from_dir.get(), from.filename().native(), to_dir.get(), to.filename().native(), ec);
}

bool move_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to, std::error_code& ec) {
  if (rename_no_replace_at(from_dir, from.c_str(), to_dir, to.c_str())) {
    ec.clear();
    return true;
  }
  if (errno == EXDEV) return move_across_devices(from_dir, from, to_dir, to, ec);
  ec.assign(errno, std::generic_category());
  return false;
}

namespace {

// The names of `path` to walk, the first at the back; "." and empty ones go.
void push_names(std::vector<std::string>& left, const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    std::string name = path.substr(from, end - from);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    from = end + 1;
  }
  left.insert(left.end(), names.rbegin(), names.rend());
}

unique_fd open_top() { return unique_fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

trusted_folder open_folder_trusting_own_links(const fs::path& folder) {
  constexpr int max_links = 40;  // as the kernel allows on one path
  trusted_folder r;
  if (!folder.is_absolute()) {
    r.error = EINVAL;
    return r;
  }
  const uid_t me = ::geteuid();
  unique_fd at = open_top();
  fs::path walked = "/";  // where `at` is, to name a link met on the way
  std::vector<std::string> left;
  push_names(left, folder.native());
  int links = 0;
  while (at && !left.empty()) {
    const std::string name = std::move(left.back());
    left.pop_back();
    unique_fd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next || ::fstat(next.get(), &st) != 0) {
      r.error = errno;
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0 && st.st_uid != me) {
        r.error = EPERM;
        r.foreign_link = (walked / name).native();
        r.link_owner = st.st_uid;
        return r;
      }
      if (++links > max_links) {
        r.error = ELOOP;
        return r;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
      if (n < 0 || n >= PATH_MAX) {
        r.error = n < 0 ? errno : ENAMETOOLONG;
        return r;
      }
      target.resize(static_cast<std::size_t>(n));
      // Its target from the link's own folder, or from "/".
      if (target.starts_with('/')) {
        at = open_top();
        walked = "/";
      }
      push_names(left, target);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      r.error = ENOTDIR;
      return r;
    }
    at = std::move(next);
    walked = name == ".." ? walked.parent_path() : walked / name;
  }
  if (!at) {
    r.error = errno;
    return r;
  }
  r.fd = std::move(at);
  return r;
}

bool move_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
  // Both folders through the output door, as for a move that replaces nothing.
  const unique_fd from_dir = open_output_folder(from.parent_path(), ec);
  if (!from_dir) return false;
  const unique_fd to_dir = open_output_folder(to.parent_path(), ec);
  if (!to_dir) return false;
  ec.clear();
  if (::renameat(from_dir.get(), from.filename().c_str(), to_dir.get(), to.filename().c_str()) == 0) return true;
  ec.assign(errno, std::generic_category());
  return false;
}

bool make_folders(const fs::path& folder) {
  std::error_code ec;
  return make_output_folders(folder, ec);
}

unique_fd open_regular_for_reading(const fs::path& p, std::error_code& ec) {
  return open_regular_for_reading_at(AT_FDCWD, p.c_str(), 0, ec);
}

unique_fd open_regular_for_reading_at(int dir, const char* name, int flags, std::error_code& ec) {
  // Non-blocking and no controlling terminal until fstat has said "regular":
  // opening a FIFO for reading would otherwise wait for a writer forever.
  unique_fd fd(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
  if (!fd) {
    ec.assign(errno, std::generic_category());
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    ec.assign(errno, std::generic_category());
    return unique_fd();
  }
  if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
    return unique_fd();
  }
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
    ec.assign(errno, std::generic_category());
    return unique_fd();
  }
  ec.clear();
  return fd;
}

}  // namespace platform
