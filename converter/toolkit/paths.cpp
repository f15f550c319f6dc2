#include "converter/toolkit/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <system_error>

#include "platform/environment.h"

namespace qm {
namespace fs = std::filesystem;

int append_user_name(std::string& text, int& flag) {
  const std::string name = platform::user_name();
  if (!name.empty()) {
    text += name;
    flag = 1;
  }
  return flag;
}

std::string prefix_user_name(std::string_view text) {
  std::string r = platform::user_name();
  r += text;
  return r;
}

std::string join_texts(std::string_view first, std::string_view second) {
  std::string r;
  r.reserve(first.size() + second.size());
  r += first;
  r += second;
  return r;
}

namespace {
// Creates `p` exclusively and removes it again; true when that worked.
bool create_and_remove(const fs::path& p, int& error) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    error = errno;
    return false;
  }
  ::close(fd);
  ::unlink(p.c_str());
  return true;
}
}  // namespace

int probe_folder_writable(const fs::path& folder) {
  int error = 0;
  if (create_and_remove(folder / probe_file_name, error)) return 2;
  if (error != EEXIST) return 1;
  // A "_._" of the user's is there: probe with a name of our own instead.
  for (int i = 0; i < 100; ++i) {
    const auto p = folder / ("._." + std::to_string(::getpid()) + "." + std::to_string(i));
    if (create_and_remove(p, error)) return 2;
    if (error != EEXIST) return 1;
  }
  return 1;
}

int probe_file_creatable(const fs::path& file) {
  int error = 0;
  if (create_and_remove(file, error)) return 2;
  if (error != EEXIST) return 1;
  // An existing file is opened for writing only to see that it could be; never truncated.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  ::close(fd);
  return 2;
}

std::int64_t get_file_size(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool file_exists(const fs::path& file) { return get_file_size(file) >= 0; }

bool probe_path_exists(std::string_view path, std::size_t length) {
  const fs::path p(std::string(path.substr(0, std::min(length, path.size()))));
  if (p.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return file_exists(p / probe_file_name);
  return file_exists(p);
}

bool mask_matches(std::string_view name, std::string_view mask) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (mask == "*.*") return true;
  // Iterative glob with one back-tracking point for the last '*'.
  std::size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || fold(mask[m]) == fold(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

namespace {
struct level_entries {
  std::vector<fs::path> files;
  std::vector<fs::path> folders;
};

// One search of a folder with the mask. False when the folder cannot be listed or nothing in
// it matches ("." and ".." count as matches where the mask takes them, as they always did).
bool search_folder(const fs::path& folder, std::string_view mask, level_entries& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  std::vector<std::pair<std::string, bool>> found;  // name, is folder
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().string();
    if (!mask_matches(name, mask)) continue;
    std::error_code tec;
    // A link to a folder is not followed, so a loop of links cannot make the listing endless.
    if (it->is_symlink(tec) && it->is_directory(tec)) continue;
    found.emplace_back(name, it->is_directory(tec));
  }
  if (ec) return false;
  if (found.empty() && !mask_matches(".", mask) && !mask_matches("..", mask)) return false;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    const auto la = lower(a.first), lb = lower(b.first);
    return la != lb ? la < lb : a.first < b.first;
  });
  for (const auto& [name, is_folder] : found) (is_folder ? out.folders : out.files).push_back(folder / name);
  return true;
}
}  // namespace

int find_files_in_tree(const fs::path& folder, int* count, std::string_view mask, find_table* table) {
  if (!table) return find_no_table;
  std::vector<fs::path> searching{folder};
  bool first_level = true;
  while (!searching.empty()) {
    const bool had_files = !table->empty();
    std::vector<fs::path> collecting;
    for (const auto& f : searching) {
      level_entries e;
      if (!search_folder(f, mask, e)) return first_level ? find_first_search_failed : find_deeper_search_failed;
      table->insert(table->end(), e.files.begin(), e.files.end());
      collecting.insert(collecting.end(), e.folders.begin(), e.folders.end());
    }
    first_level = false;
    // The level that found the listing's first files is its last.
    if (!had_files && !table->empty()) break;
    searching = std::move(collecting);
  }
  if (count) *count = static_cast<int>(table->size());
  return find_ok;
}

int make_path_folders(const fs::path& file_path) {
  fs::path built;
  const fs::path folders = file_path.parent_path();
  for (const auto& part : folders) {
    built /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    std::error_code ec;
    fs::create_directory(built, ec);  // existing folders and failures are passed over
  }
  return 1;
}

bool move_file(const fs::path& old_path, const fs::path& new_path) {
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link fails on an existing name.
  struct stat st {};
  if (::lstat(old_path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(old_path.c_str(), new_path.c_str()) != 0) return false;
    ::unlink(old_path.c_str());
    return true;
  }
  if (::lstat(new_path.c_str(), &st) == 0) return false;
  return ::rename(old_path.c_str(), new_path.c_str()) == 0;
}

}  // namespace qm
