#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/output_root.h"

namespace platform {
namespace {

// The target's name cut so that "." + name + ".part-XXXXXXXX" fits in one
// directory entry; cut between UTF-8 characters.
std::string temp_stem(const std::string& name) {
  constexpr std::size_t room = NAME_MAX - 15;
  if (name.size() <= room) return name;
  std::size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// Temporary names only have to differ from their neighbours' (O_EXCL settles a clash), so
// one generator per thread, seeded once: a random_device per file costs more than its write.
unsigned temp_suffix() {
  thread_local std::minstd_rand generator(std::random_device{}());
  return static_cast<unsigned>(generator()) ^ static_cast<unsigned>(generator()) << 16;
}

}  // namespace

pending_file::pending_file(std::filesystem::path target, pending_file_options options)
    : target_(std::move(target)), options_(options) {
  // Private while written when the final mode is set at the end.
  const mode_t create_mode = options_.exact_mode ? 0600 : options_.mode;
  std::error_code ec;
  dir_ = open_output_folder(target_.parent_path(), ec);
  if (!dir_) {
    error_ = ec.value();
    return;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(1, '.');
    name += temp_stem(target_.filename().native());
    name += ".part-";
    const unsigned r = temp_suffix();
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) name += digits[(r >> (4 * i)) & 0xF];
    unique_fd fd(::openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode));
    if (fd) {
      fd_ = std::move(fd);
      temp_name_ = std::move(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
}

bool pending_file::commit(bool replace) {
  if (!fd_) return false;
  const std::string target_name = target_.filename().native();
  const char* name = target_name.c_str();
  bool ok = !options_.exact_mode || ::fchmod(fd_.get(), options_.mode) == 0;
  ok = ok && (!options_.sync || ::fsync(fd_.get()) == 0);
  if (!ok) error_ = errno;
  if (!fd_.close() && ok) {
    error_ = errno;
    ok = false;
  }
  if (ok) {
    ok = replace ? ::renameat(dir_.get(), temp_name_.c_str(), dir_.get(), name) == 0
                 : rename_no_replace_at(dir_.get(), temp_name_.c_str(), dir_.get(), name);
    if (!ok) error_ = errno;
  }
  if (ok) temp_name_.clear();
  discard();
  return ok;
}

void pending_file::discard() {
  fd_.reset();
  if (!temp_name_.empty() && dir_) ::unlinkat(dir_.get(), temp_name_.c_str(), 0);
  temp_name_.clear();
}

bool write_file_replacing(const std::filesystem::path& target, const void* p, std::size_t n,
                          pending_file_options options) {
  pending_file out(target, options);
  return out.ok() && write_all(out.fd(), p, n) && out.commit();
}

}  // namespace platform
