#include "platform/environment.h"

#include "platform/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {

// The passwd entry of the effective user, copied out of getpwuid_r's buffer.
struct passwd_info {
  std::string name;
  std::string home;
};

passwd_info current_passwd() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  struct passwd pw {};
  struct passwd* found = nullptr;
  for (;;) {
    int r = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found);
    if (r == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (r != 0 || found == nullptr) return {};
    return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
  }
}

// Creates `dir` for this user only. A folder that is already there keeps its
// contents but loses any access by others, since programs are written into it.
void make_private_folder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  if (errno != EEXIST) return;  // reported by whoever writes into it next
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    ::chmod(dir.c_str(), 0700);
  }
}

}  // namespace

std::string user_name() { return current_passwd().name; }

fs::path data_folder() {
  fs::path dir;
  const char* home = std::getenv("QUILLMARCH_HOME");
  if (home && *home) {
    dir = home;
  } else {
    const char* h = std::getenv("HOME");
    fs::path base = (h && *h) ? fs::path(h) : fs::path(current_passwd().home);
    if (base.empty()) base = fs::temp_directory_path();
    dir = base / ".local" / "share" / "quillmarch-tern";
  }
  std::error_code ec;
  dir = fs::absolute(dir, ec);
  fs::path parent = dir.parent_path();
  if (!parent.empty()) make_folders(parent);
  make_private_folder(dir);
  return dir;
}

fs::path system_folder() {
  fs::path dir = data_folder() / "system";
  make_private_folder(dir);
  return dir;
}

fs::path temp_folder() {
  fs::path dir = data_folder() / "temp";
  make_private_folder(dir);
  return dir;
}

fs::path own_executable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

}  // namespace platform
