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

// A temporary name: "." + the target's name + ".part-" + suffix_digits hexadecimal digits.
constexpr std::string_view temp_infix = ".part-";
constexpr std::size_t suffix_digits = 8;
constexpr char hex_digits[] = "0123456789abcdef";

// The target's name cut so that its temporary name fits in one directory
// entry; cut between UTF-8 characters.
std::string_view temp_stem(std::string_view name) {
  constexpr std::size_t room = NAME_MAX - 1 - temp_infix.size() - suffix_digits;
  if (name.size() <= room) return name;
  std::size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

std::string temp_name(std::string_view target_name, unsigned suffix) {
  std::string name(1, '.');
  name += temp_stem(target_name);
  name += temp_infix;
  for (std::size_t i = 0; i < suffix_digits; ++i) name += hex_digits[(suffix >> (4 * i)) & 0xF];
  return name;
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
    std::string name = temp_name(target_.filename().native(), temp_suffix());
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

std::FILE* pending_file::open_stream() const {
  if (!fd_) {
    errno = EBADF;
    return nullptr;
  }
  const int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    const int why = errno;
    ::close(fd);
    errno = why;
  }
  return stream;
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
                          pending_file_options options, int* error) {
  pending_file out(target, options);
  int why = out.error();
  if (out.ok()) {
    if (write_all(out.fd(), p, n)) {
      if (out.commit()) return true;
      why = out.error();
    } else {
      why = errno;
    }
  }
  if (error) *error = why;
  return false;
}

bool is_pending_name_of(std::string_view name, std::string_view target_name) {
  const std::string_view stem = temp_stem(target_name);
  const std::size_t size = 1 + stem.size() + temp_infix.size() + suffix_digits;
  if (stem.empty() || name.size() != size || name[0] != '.' || name.substr(1, stem.size()) != stem ||
      name.substr(1 + stem.size(), temp_infix.size()) != temp_infix)
    return false;
  const std::string_view suffix = name.substr(size - suffix_digits);
  return suffix.find_first_not_of(hex_digits) == std::string_view::npos;
}

}  // namespace platform
