/*
 * Writes an output under a temporary name beside its target and renames it over the target only
 * once flushing and closing have succeeded, so a failed run leaves the target's earlier content
 * alone. open() creates the temporary file, the caller writes through the stream, and commit() or
 * discard() ends it; a stream held in file_ has its name in temp_. Two helpers compare existing
 * paths and open regular files for reading.
 */
#include "converter/media/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <system_error>

namespace qm {

bool staged_file::open() {
  discard();
  std::random_device rd;
  const std::filesystem::path folder = target_.parent_path();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name(1, '.');
    name += target_.filename().native();
    name += ".part-";
    const unsigned r = rd();
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) name += digits[(r >> (4 * i)) & 0xF];
    std::filesystem::path temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    // O_EXCL makes a name already in use fail with EEXIST, which draws a new one, up to 16 times.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    // Large writes go straight through; small ones gather here.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    temp_ = std::move(temp);
    return true;
  }
  return false;
}

bool staged_file::commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  // fclose comes before "&& ok" so that the stream is closed even when the flush failed.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void staged_file::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool same_existing_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

unique_file open_for_reading(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return nullptr;
  return unique_file(std::fopen(p.c_str(), "rb"));
}

}  // namespace qm
