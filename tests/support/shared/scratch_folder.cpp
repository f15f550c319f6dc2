/*
 * Makes and removes the folders that tests write into. A scratch_folder owns one uniquely named
 * folder for its lifetime, while fresh_folder reuses a fixed path; both rely on remove_scratch for
 * the clearing.
 */
#include "tests/support/shared/scratch_folder.h"

#include "tests/support/shared/whole_file.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

scratch_folder::scratch_folder(const fs::path& base, std::string_view prefix) {
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in the string itself, so the pattern holds the real name
  // only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder under " + base.string());
  path_ = pattern;
}

scratch_folder::~scratch_folder() { remove_scratch(path_); }

fs::path scratch_folder::write(const std::string& name, std::string_view bytes) const {
  const fs::path p = path_ / name;
  write_text(p, bytes);
  return p;
}

void remove_scratch(const fs::path& dir) {
  std::error_code ec;
  // A folder is yielded before the iterator enters it, so its permissions are restored in time for
  // the descent.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator never yields the top folder itself.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

fs::path fresh_folder(const fs::path& dir) {
  remove_scratch(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
