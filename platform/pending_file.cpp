#include "platform/pending_file.h"

#include "platform/files.h"
#include "platform/output_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <system_error>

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

std::atomic<int> g_create_fault{0}, g_descriptor_link_fault{0}, g_proc_link_fault{0};

// How this process links an unnamed file into a folder: by its descriptor
// (which older kernels allow only with a capability), through /proc, or not at
// all (it is then copied under a temporary name, and later files take one at once).
enum link_way : int { by_descriptor, through_proc, no_link };
std::atomic<int> g_link_way{by_descriptor};

bool failed_with(int error) {
  errno = error;
  return false;
}

int open_unnamed(int dir, mode_t mode) {
  if (const int fault = g_create_fault.load(std::memory_order_relaxed)) {
    errno = fault;
    return -1;
  }
  // Readable too: a file this process cannot link is copied out.
  return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool link_by_descriptor(int fd, int dir, const char* name) {
  if (const int fault = g_descriptor_link_fault.load(std::memory_order_relaxed)) return failed_with(fault);
  return ::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
}

bool link_through_proc(int fd, int dir, const char* name) {
  if (const int fault = g_proc_link_fault.load(std::memory_order_relaxed)) return failed_with(fault);
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

// Gives the unnamed file `fd` the name `name` in `dir`, never over an existing
// entry: false with errno (EEXIST when the name is taken).
bool link_unnamed(int fd, int dir, const char* name) {
  if (g_link_way.load(std::memory_order_relaxed) == by_descriptor) {
    if (link_by_descriptor(fd, dir, name)) return true;
    // Refused for want of the capability (ENOENT, or EPERM), not for the name.
    if (errno != ENOENT && errno != EPERM) return false;
  }
  if (link_through_proc(fd, dir, name)) {
    g_link_way.store(through_proc, std::memory_order_relaxed);
    return true;
  }
  // A taken name shows that this way works.
  if (errno == EEXIST) g_link_way.store(through_proc, std::memory_order_relaxed);
  return false;
}

}  // namespace

void set_unnamed_file_faults(unnamed_file_faults faults) {
  g_create_fault.store(faults.create);
  g_descriptor_link_fault.store(faults.link_by_descriptor);
  g_proc_link_fault.store(faults.link_through_proc);
  g_link_way.store(by_descriptor);
}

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
  if (options_.unnamed && g_link_way.load(std::memory_order_relaxed) != no_link) {
    fd_ = unique_fd(open_unnamed(dir_.get(), create_mode));
    nameless_ = static_cast<bool>(fd_);
    // Else no unnamed files here, or a failure the named file tells in its own words.
    if (nameless_) return;
  }
  if (!create_named(create_mode)) error_ = errno;
}

bool pending_file::create_named(mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temp_name(target_.filename().native(), temp_suffix());
    unique_fd fd;
    mark_.create(dir_.get(), name, [&] {
      fd = unique_fd(::openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      return static_cast<bool>(fd);
    });
    if (fd) {
      fd_ = std::move(fd);
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

bool pending_file::take_temporary_name() {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = temp_name(target_.filename().native(), temp_suffix());
    if (mark_.create(dir_.get(), name, [&] { return link_unnamed(fd_.get(), dir_.get(), name.c_str()); })) {
      temp_name_ = std::move(name);
      nameless_ = false;
      return true;
    }
    if (errno != EEXIST) break;
  }
  // Not linkable by this process: the bytes go to a named file.
  return errno != EEXIST && copy_to_named();
}

bool pending_file::copy_to_named() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return false;
  unique_fd unnamed = std::move(fd_);
  nameless_ = false;
  if (!create_named(0600)) return false;
  constexpr std::size_t piece = std::size_t{1} << 16;
  const auto buffer = std::make_unique<std::uint8_t[]>(piece);
  for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(st.st_size);) {
    const std::size_t got = pread_full(unnamed.get(), buffer.get(), piece, at);
    if (got == 0) return failed_with(errno != 0 ? errno : EIO);
    if (!write_all(fd_.get(), buffer.get(), got)) return false;
    at += got;
  }
  if (::fchmod(fd_.get(), st.st_mode & 07777) != 0 || (options_.sync && ::fsync(fd_.get()) != 0)) return false;
  // A named file could be made where no link could: the next ones take a name at once.
  g_link_way.store(no_link, std::memory_order_relaxed);
  return true;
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
  // A free name is linked to the unnamed file: the file is complete there at once.
  bool linked = false;
  if (ok && nameless_) {
    linked = link_unnamed(fd_.get(), dir_.get(), name);
    // A taken name to replace, or a process that cannot link: the temporary name and the rename.
    if (!linked && ((errno == EEXIST && !replace) || !take_temporary_name())) {
      error_ = errno;
      ok = false;
    }
  }
  if (!fd_.close() && ok) {
    error_ = errno;
    ok = false;
  }
  if (linked) {
    // A late write error: the name goes again, as a temporary file would have.
    if (!ok) ::unlinkat(dir_.get(), name, 0);
    discard();
    return ok;
  }
  if (ok) {
    ok = replace ? ::renameat(dir_.get(), temp_name_.c_str(), dir_.get(), name) == 0
                 : rename_no_replace_at(dir_.get(), temp_name_.c_str(), dir_.get(), name);
    if (!ok) error_ = errno;
  }
  if (ok) {
    temp_name_.clear();
    mark_.clear();
  }
  discard();
  return ok;
}

void pending_file::discard() {
  fd_.reset();
  nameless_ = false;
  if (!temp_name_.empty() && dir_) ::unlinkat(dir_.get(), temp_name_.c_str(), 0);
  temp_name_.clear();
  mark_.clear();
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
