#include "platform/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "platform/files.h"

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

}  // namespace

pending_file::pending_file(std::filesystem::path target, pending_file_options options)
    : target_(std::move(target)), options_(options) {
  // Private while written when the final mode is set at the end.
  const mode_t create_mode = options_.exact_mode ? 0600 : options_.mode;
  std::random_device rd;
  const std::filesystem::path folder = target_.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(1, '.');
    name += temp_stem(target_.filename().native());
    name += ".part-";
    const unsigned r = rd();
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) name += digits[(r >> (4 * i)) & 0xF];
    std::filesystem::path temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    unique_fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode));
    if (fd) {
      fd_ = std::move(fd);
      temp_ = std::move(temp);
      return;
    }
    if (errno != EEXIST) return;
  }
}

bool pending_file::commit(bool replace) {
  if (!fd_) return false;
  bool ok = !options_.exact_mode || ::fchmod(fd_.get(), options_.mode) == 0;
  ok = ok && (!options_.sync || ::fsync(fd_.get()) == 0);
  ok = fd_.close() && ok;
  if (ok) {
    if (replace) {
      ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
    } else {
      std::error_code ec;
      ok = move_no_replace(temp_, target_, ec);
    }
  }
  if (ok) temp_.clear();
  discard();
  return ok;
}

void pending_file::discard() {
  fd_.reset();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool write_file_replacing(const std::filesystem::path& target, const void* p, std::size_t n,
                          pending_file_options options) {
  pending_file out(target, options);
  return out.ok() && write_all(out.fd(), p, n) && out.commit();
}

}  // namespace platform
