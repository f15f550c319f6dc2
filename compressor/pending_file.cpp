#include "compressor/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace wardpress {

namespace {

mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

pending_file::pending_file(std::filesystem::path target) : target_(std::move(target)) {
  new_file_mode();  // read the umask before anything else might change it
  std::string name = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ >= 0) temp_ = name;
}

pending_file::~pending_file() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool pending_file::commit(bool replace) {
  if (fd_ < 0) return false;
  bool ok = ::fchmod(fd_, new_file_mode()) == 0 && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) return false;
  if (replace) {
    ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  } else {
    std::error_code ec;
    ok = platform::move_no_replace(temp_, target_, ec);
  }
  committed_ = ok;
  return ok;
}

}  // namespace wardpress
