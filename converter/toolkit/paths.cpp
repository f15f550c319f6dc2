#include "converter/toolkit/paths.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/output_root.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <system_error>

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
  std::error_code ec;
  platform::part_file_mark mark;
  platform::unique_fd fd = platform::create_output_part_file(p, O_WRONLY, 0666, mark, ec);
  if (!fd) {
    error = ec ? ec.value() : EIO;
    return false;
  }
  fd.reset();
  std::error_code removed;
  platform::remove_output_file(p, removed);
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
  std::error_code ec;
  if (!platform::output_entry_status(file, st, ec) || !S_ISREG(st.st_mode)) return 1;
  return platform::open_output_file(file, O_WRONLY | O_CLOEXEC, 0666, ec) ? 2 : 1;
}

std::int64_t get_file_size(const fs::path& file) {
  const auto size = platform::file_size(file);
  if (!size || ::access(file.c_str(), R_OK) != 0) return -1;
  return static_cast<std::int64_t>(*size);
}

bool file_exists(const fs::path& file) { return get_file_size(file) >= 0; }

bool probe_path_exists(std::string_view path, std::size_t length) {
  const fs::path p(std::string(path.substr(0, std::min(length, path.size()))));
  if (p.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return file_exists(p / probe_file_name);
  return file_exists(p);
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
    if (!platform::name_matches(name, mask)) continue;
    std::error_code tec;
    // A link to a folder is not followed, so a loop of links cannot make the listing endless.
    if (it->is_symlink(tec) && it->is_directory(tec)) continue;
    found.emplace_back(name, it->is_directory(tec));
  }
  if (ec) return false;
  if (found.empty() && !platform::name_matches(".", mask) && !platform::name_matches("..", mask)) return false;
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
  const fs::path folder = file_path.parent_path();
  if (!folder.empty()) platform::make_folders(folder);  // failures show up when writing
  return 1;
}

// Through the door even when the folder exists by name: the name may lead out of the picked folder.
void make_member_folders(const fs::path& path) { make_path_folders(path); }

void ensure_folder(const fs::path& folder) {
  if (!folder.empty()) platform::make_folders(folder);
}

bool has_extension_nocase(const fs::path& path, std::string_view ext) {
  const std::string e = path.extension().native();
  if (e.size() != ext.size()) return false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(e[i]) != fold(ext[i])) return false;
  }
  return true;
}

fs::path with_extension(const fs::path& path, std::string_view ext) {
  fs::path p = path;
  p.replace_extension(std::string(ext));
  return p;
}

std::string numbered(std::size_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool move_file(const fs::path& old_path, const fs::path& new_path) {
  std::error_code ec;
  return platform::move_no_replace(old_path, new_path, ec);
}

}  // namespace qm
