/*
 * Writes output through a stdio stream over a pending file that takes the target's name only on
 * commit. The order is open(), then writes through file() or write_gathered(), then commit();
 * leaving scope earlier discards the file and records a write that failed. Both write paths keep
 * their own error state, which commit() and the destructor check together. The rest opens
 * conversion inputs and tells whether an output would land on its input.
 */
#include "converter/toolkit/staged_output.h"

#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/system_texts.h"
#include "platform/files.h"
#include "platform/output_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

// commit() and discard() clear file_, so a failure commit() already recorded is not recorded again
// here.
staged_file::~staged_file() {
  // Given up after a write that failed (the writer returned at once, errno still says why).
  if (file_ && write_error_ != 0)
    record(write_error_);
  else if (file_ && std::ferror(file_))
    record(errno);
  discard();
}

bool staged_file::write_gathered(std::span<const iovec> blocks) {
  if (!file_ || write_error_ != 0) return false;
  // What stdio still buffers must reach the descriptor first, or the blocks would land ahead of
  // bytes written earlier.
  if (std::fflush(file_) != 0) return false;  // stdio's error stays on file()
  const int fd = ::fileno(file_);
  std::vector<iovec> left(blocks.begin(), blocks.end());
  std::size_t first = 0;
  while (first < left.size()) {
    // writev refuses more than IOV_MAX blocks in one call, so a longer list goes out in several.
    const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd, left.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in for the reason.
      write_error_ = n < 0 ? errno : EIO;
      return false;
    }
    // Past the blocks written whole, into the one written in part.
    auto done = static_cast<std::size_t>(n);
    while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
    // With blocks of 10 and 20 bytes and 15 written, the first is passed, done is 5, and the
    // second resumes 5 bytes in with 15 left.
    if (done != 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  return true;
}

void staged_file::record(int error) {
  error_ = error;
  // The order matters: failed_for_picked_folder() counts the failure in the run, which must not
  // happen when the caller does the telling.
  if (failures_ == staged_failures::left_to_caller || failed_for_picked_folder(error)) return;
  std::filesystem::path shown = target_.filename();
  if (auto root = platform::current_output_root()) {
    const auto rel = target_.lexically_normal().lexically_relative(*root);
    // Under root /out, /out/a/b.bin shows as a/b.bin; a target outside the root gives a path
    // starting with "..", and the bare file name stays.
    if (!rel.empty() && *rel.begin() != "..") shown = rel;
  }
  record_failure(shown.string() + ": " + text_cannot_write(error));
}

bool staged_file::open() {
  discard();
  error_ = 0;
  pending_.emplace(target_, platform::pending_file_options{.unnamed = true});
  if (!pending_->ok()) {
    record(pending_->error());
    pending_.reset();
    return false;
  }
  file_ = pending_->open_stream();
  if (!file_) {
    record(errno);
    pending_.reset();
    return false;
  }
  // Large writes go straight through; small ones gather here.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  return true;
}

bool staged_file::commit() {
  if (!file_) return false;
  int error = write_error_;
  bool ok = write_error_ == 0;
  // ferror catches an earlier failed write that a later successful flush would hide.
  if (ok && (std::fflush(file_) != 0 || std::ferror(file_))) {
    ok = false;
    error = errno;
  }
  // Closes whatever happened before, but keeps the first error. It comes before the naming because
  // a close can still report a failed write.
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  file_ = nullptr;
  if (ok && !pending_->commit()) {
    ok = false;
    error = pending_->error();
  }
  // Dropped only after its error() was read.
  pending_.reset();
  if (!ok) record(error);
  return ok;
}

void staged_file::discard() {
  // Cleared so that a reopened file starts clean; error_ stays, so error() still answers after a
  // discard.
  write_error_ = 0;
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  pending_.reset();
}

bool output_is_input(const std::filesystem::path& input, const std::filesystem::path& output) {
  struct stat st {};
  return ::stat(input.c_str(), &st) == 0 && platform::same_output_file(output, st);
}

bool output_is_input(std::FILE* input, const std::filesystem::path& output) {
  struct stat st {};
  return input && ::fstat(::fileno(input), &st) == 0 && platform::same_output_file(output, st);
}

bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::uint8_t key) {
  staged_file out(path);
  if (!out.open()) return false;
  if (key == 0) {
    // A short write just returns: the destructor of `out` then records errno and drops the pending
    // file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) return false;
  } else {
    // Transforms at most 262,144 bytes at a time, leaving the caller's bytes unchanged: 300,000
    // bytes go out as 262,144 and 37,856.
    std::vector<std::uint8_t> buffer(std::min<std::size_t>(bytes.size(), std::size_t{1} << 18));
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t n = std::min(buffer.size(), bytes.size() - done);
      for (std::size_t i = 0; i < n; ++i) buffer[i] = bytes[done + i] ^ key;
      if (std::fwrite(buffer.data(), 1, n, out.file()) != n) return false;
      done += n;
    }
  }
  return out.commit();
}

namespace {

conversion_input as_input(const std::filesystem::path& p, platform::unique_fd fd, const std::error_code& ec) {
  conversion_input in{p, nullptr, ec.value()};
  if (!fd) return in;
  // fdopen takes over the descriptor only when it succeeds, so fd gives it up only then; otherwise
  // fd still closes it.
  in.file.reset(::fdopen(fd.get(), "rb"));
  if (in.file)
    fd.release();
  else
    in.error = errno;
  return in;
}

}  // namespace

conversion_input picked_input(const std::filesystem::path& p) {
  // Opened as a regular file first: a named pipe given as input must not block.
  std::error_code ec;
  platform::unique_fd fd = platform::open_regular_for_reading(p, ec);
  return as_input(p, std::move(fd), ec);
}

conversion_input written_input(const std::filesystem::path& p) {
  std::error_code ec;
  platform::unique_fd fd = platform::open_output_for_reading(p, ec);
  return as_input(p, std::move(fd), ec);
}

}  // namespace qm
