/*
 * Copies a byte range [start, end) of a regular file into another file, unchanged or altered byte
 * by byte, and reads such ranges into memory. A copy first has its range checked, then takes its
 * buffer, opens input and output and passes both descriptors to copy_loop. Created outputs stay
 * pending until commit(), while appended bytes land in the target at once. The errno of a failed
 * output is kept per thread for last_output_error(), so it has to be read on the thread that
 * copied.
 */
#include "converter/toolkit/range_copy.h"

#include "converter/toolkit/run_outcome.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "platform/ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace qm {
namespace {

// The static lives inside the function, so it is constructed at first use whatever the order of
// static initialisation. All threads share this one hook, unlike t_output_error.
after_open_hook_fn& after_open_hook() {
  static after_open_hook_fn h;
  return h;
}

using platform::unique_fd;

// A pipe or device given as input would block the copy: only regular files open.
unique_fd open_input(const std::filesystem::path& p) {
  // The error code is dropped: callers see an empty descriptor and report range_copy_no_input,
  // whatever the reason.
  std::error_code ec;
  return platform::open_regular_for_reading(p, ec);
}

// Set back to 0 just before an output is opened, so an old error does not outlive a new attempt.
// Calls refused before that point leave the previous value standing.
thread_local int t_output_error = 0;

// Takes errno as an argument, so the value is captured before the caller's locals are destroyed
// and their closing calls can change it.
int output_failed(int error) {
  t_output_error = error;
  return range_copy_no_output;
}

// A created output is unnamed while written where the file system allows.
constexpr platform::pending_file_options member_file{.unnamed = true};

// The file a copier writes. Created outputs are written as pending files beside
// the target and put in place by commit(); appended ones are written in place.
class output_file {
 public:
  // Returns nullopt with t_output_error set when the output cannot be had.
  static std::optional<output_file> open(const std::filesystem::path& target, bool append) {
    output_file f;
    if (append) {
      std::error_code ec;
      // Opened without O_APPEND, because copy_file_range refuses such a descriptor with EBADF. The
      // single seek to the end does the appending instead: later writes follow the descriptor's
      // own offset.
      f.fd_ = platform::open_output_file(target, O_WRONLY | O_CREAT | O_CLOEXEC, 0666, ec);
      if (!f.fd_ || ::lseek(f.fd_.get(), 0, SEEK_END) < 0) {
        // A failed open fills ec; a failed seek does not, so its reason comes from errno.
        t_output_error = ec ? ec.value() : errno;
        return std::nullopt;
      }
      return f;
    }
    f.pending_ = std::make_unique<platform::pending_file>(target, member_file);
    if (!f.pending_->ok()) {
      t_output_error = f.pending_->error();
      return std::nullopt;
    }
    return f;
  }

  // The descriptor stays owned by this object and is valid as long as the object lives and
  // commit() has not run.
  int fd() const { return pending_ ? pending_->fd() : fd_.get(); }
  // Has to be called after the last write. For an appended file it is the close that counts, since
  // some file systems report a failed write only then.
  bool commit() {
    if (pending_) {
      if (pending_->commit()) return true;
      t_output_error = pending_->error();
      return false;
    }
    if (fd_.close()) return true;
    t_output_error = errno;
    return false;
  }

 private:
  output_file() = default;
  // After a successful open() exactly one of these two is set: fd_ when appending, pending_ when
  // creating. fd() and commit() choose by pending_.
  unique_fd fd_;
  std::unique_ptr<platform::pending_file> pending_;
};

// Transforms: each turns the bytes just read into the bytes to write.
struct identity_transform {
  // Besides passing the bytes through, this type is the mark by which copy_loop knows at compile
  // time that the kernel may do the copy.
  std::span<const std::uint8_t> operator()(std::span<std::uint8_t> data) const { return data; }
};

// Changes the bytes in place, so one buffer is enough and the result is as long as the input. `fn`
// sees one byte at a time and knows nothing of its position.
template <class ByteFn>
struct byte_map_transform {
  ByteFn fn;
  std::span<const std::uint8_t> operator()(std::span<std::uint8_t> data) const {
    std::uint8_t* p = data.data();
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n; ++i) p[i] = fn(p[i]);
    return data;
  }
};
// Lets the compiler deduce the type of a lambda, which cannot be written out.
template <class ByteFn>
byte_map_transform<ByteFn> byte_map(ByteFn fn) {
  return {fn};
}

// Every unit of `unit` bytes written twice in a row (a partial last unit too).
struct doubling_transform {
  // Must not be 0, or the loop below would not advance. The step should be a multiple of it,
  // because units are counted afresh in each step.
  std::size_t unit;
  std::uint8_t* out;  // room for twice the step
  std::span<const std::uint8_t> operator()(std::span<std::uint8_t> data) const {
    // With unit 4 and the six bytes a b c d e f, the first pass writes abcdabcd and the second,
    // with n = 2, writes efef: twelve bytes in all.
    std::uint8_t* o = out;
    for (std::size_t i = 0; i < data.size(); i += unit) {
      const std::size_t n = std::min(unit, data.size() - i);
      for (std::size_t k = 0; k < n; ++k) o[k] = data[i + k];
      for (std::size_t k = 0; k < n; ++k) o[n + k] = data[i + k];
      o += 2 * n;
    }
    return {out, static_cast<std::size_t>(o - out)};
  }
};

// short_input means the input ended before the range did, with the bytes up to there already
// written. With write_failed, errno still holds the reason and must be read before another call
// changes it.
enum class loop_result { ok, short_input, write_failed };

// Kernel-side copy for the plain transform; nullopt when the kernel cannot do it
// for these files (the caller then falls back to reading and writing). No user
// buffer is involved, so it moves large page-aligned pieces.
std::optional<loop_result> kernel_copy(int in, int out, std::uint64_t start, std::uint64_t length) {
  constexpr std::size_t piece = std::size_t{16} << 20;
  // The kernel advances pos itself and leaves the input descriptor's offset alone.
  loff_t pos = static_cast<loff_t>(start);
  std::uint64_t done = 0;
  while (done < length) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, length - done));
    // The leading :: selects the system call, since qm has a copy_file_range of its own. A null
    // output offset means the descriptor's current one, so the bytes follow a head already written
    // or the end of an appended file.
    const ssize_t r = ::copy_file_range(in, &pos, out, nullptr, n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Falling back is allowed only while nothing has been copied. The caller's loop begins again
      // at `start`, so after a first piece it would write those bytes twice; from then on the same
      // errors count as failures.
      if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
                        errno == EPERM))
        return std::nullopt;
      return loop_result::write_failed;
    }
    // Zero bytes for a nonzero request means the end of the input; going on would loop forever.
    if (r == 0) return loop_result::short_input;
    done += static_cast<std::uint64_t>(r);
  }
  return loop_result::ok;
}

// The one loop of every stream copier: read a step, transform it, write what it became.
template <class Transform>
loop_result copy_loop(int in, int out, std::uint64_t start, std::uint64_t length, std::uint8_t* buffer,
                      std::size_t step, const Transform& transform) {
  // Decided at compile time, so transforms that alter bytes have no kernel path at all.
  if constexpr (std::is_same_v<Transform, identity_transform>) {
    if (auto r = kernel_copy(in, out, start, length)) return *r;
  }
  std::uint64_t done = 0;
  while (done < length) {
    // The minimum is taken in 64 bits before narrowing. A length of 100,000 with a step of 65,536
    // reads 65,536 bytes and then 34,464.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(step, length - done));
    const std::size_t got = platform::pread_full(in, buffer, want, start + done);
    const auto bytes = transform(std::span<std::uint8_t>(buffer, got));
    // Written before the short read is looked at, so the bytes that could still be read reach the
    // output. The size comes from the transform, as doubling yields more than was read.
    if (!platform::write_all(out, bytes.data(), bytes.size())) return loop_result::write_failed;
    if (got < want) return loop_result::short_input;
    done += got;
  }
  return loop_result::ok;
}

// The refusals that need the input's status (already taken) and the output's.
int check_range_of(std::uint64_t start, std::uint64_t end, const struct stat& in_st,
                   const std::filesystem::path& output) {
  // `end` is exclusive: for a file of 100 bytes, 100 passes and 101 is refused.
  if (end > static_cast<std::uint64_t>(in_st.st_size)) return range_copy_short_input;
  struct stat out_st {};
  // Device and inode are compared rather than paths, which also catches a hard or symbolic link to
  // the input. An output that does not exist yet makes stat fail and passes.
  if (::stat(output.c_str(), &out_st) == 0 && out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino)
    return range_copy_output_is_input;
  return range_copy_ok;
}

// Refusals made before anything is opened.
int check_range(std::uint64_t start, std::uint64_t end, const std::filesystem::path& input,
                const std::filesystem::path& output) {
  // An empty range, start == end, is not refused here and gives an empty copy.
  if (start > end) return range_copy_bad_range;
  struct stat in_st {};
  // Looks at the path without opening it. The file can still vanish before open_input, so run_copy
  // reports range_copy_no_input a second time on its own.
  if (::stat(input.c_str(), &in_st) != 0 || !S_ISREG(in_st.st_mode)) return range_copy_no_input;
  return check_range_of(start, end, in_st, output);
}

// Opens the output and runs the loop from an open input. `mode` picks create or append.
template <class Transform>
int run_copy_from(int in, std::uint64_t start, std::uint64_t end, const std::filesystem::path& output, unsigned mode,
                  std::uint8_t* buffer, std::size_t step, const Transform& transform) {
  t_output_error = 0;
  // With neither bit set nothing is opened. With both set, append wins in the next line.
  if (!(mode & (mode_create | mode_append))) return range_copy_no_output;
  auto out = output_file::open(output, (mode & mode_append) != 0);
  if (!out) return range_copy_no_output;
  // Runs once the output is open and before the first byte is copied.
  if (after_open_hook()) after_open_hook()();
  const loop_result r = copy_loop(in, out->fd(), start, end - start, buffer, step, transform);
  // Leaving here without commit() gives up a created output. Bytes already appended to an existing
  // file stay in it.
  if (r == loop_result::write_failed) return output_failed(errno);
  // A short input is committed too: the output keeps what could be read, and the result still
  // tells the caller that it is incomplete.
  if (!out->commit()) return range_copy_no_output;
  return r == loop_result::short_input ? range_copy_short_input : range_copy_ok;
}

// Opens both files and runs the loop.
template <class Transform>
int run_copy(std::uint64_t start, std::uint64_t end, const std::filesystem::path& input,
             const std::filesystem::path& output, unsigned mode, std::uint8_t* buffer, std::size_t step,
             const Transform& transform) {
  // Held here for the whole copy, because run_copy_from borrows the bare descriptor and does not
  // close it.
  unique_fd in = open_input(input);
  if (!in) return range_copy_no_input;
  return run_copy_from(in.get(), start, end, output, mode, buffer, step, transform);
}

void memory_getter_failed_box() {
  platform::current_ui().message_box("Memory Getter Is Failed!", "Error", platform::mb_iconwarning);
}

// Shared by the copiers that change bytes by a simple rule. The range is checked before the buffer
// is taken, so a refused call costs no memory and leaves the output alone.
template <class Transform>
int keyed_copy(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
               const std::filesystem::path& output, unsigned mode, const Transform& transform) {
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  // A short range (the archives with thousands of small voices) takes whole steps of
  // its own length, not a full chunk each.
  const std::size_t steps = (std::size_t{end - start} + keyed_copy_step - 1) / keyed_copy_step;
  // The division above rounds up, so a range one byte longer than a step counts as two steps. An
  // empty range counts as none and is raised to one, which keeps the buffer from having zero
  // bytes.
  const std::size_t chunk = std::min(copy_chunk(keyed_copy_step), std::max<std::size_t>(steps, 1) * keyed_copy_step);
  auto buffer = try_allocate_bytes(chunk);
  if (!buffer) return range_copy_no_buffer;
  return run_copy(start, end, input, output, mode, buffer.get(), chunk, transform);
}

}  // namespace

// Meaningful after a copy on this same thread returned range_copy_no_output because its output
// could not be opened, written or committed.
int last_output_error() { return t_output_error; }

// The hook stays in place for later copies until it is replaced; an empty one turns it off.
void set_after_open_hook(after_open_hook_fn hook) { after_open_hook() = std::move(hook); }

// A failure is not reported here. It leaves fd_ empty, which later shows as range_copy_no_input
// from copy() and false from read(). The status is taken from the open descriptor, so size and
// identity belong to the very file that will be read, even if the path is renamed meanwhile.
range_source::range_source(const std::filesystem::path& input) : fd_(open_input(input)) {
  struct stat st {};
  if (fd_ && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
    device_ = st.st_dev;
    inode_ = st.st_ino;
  } else {
    fd_.reset();
  }
}

// Gives the same answers as check_range without another stat of the input, which pays off when
// many members are copied out of one archive.
int range_source::refusal(std::uint32_t start, std::uint32_t end, const std::filesystem::path& output) const {
  if (start > end) return range_copy_bad_range;
  if (!fd_) return range_copy_no_input;
  // The input's status was taken once, when it was opened; the output's is taken per copy.
  struct stat in_st {};
  // Only the three fields that check_range_of reads are filled in.
  in_st.st_size = static_cast<off_t>(size_);
  in_st.st_dev = device_;
  in_st.st_ino = inode_;
  return check_range_of(start, end, in_st, output);
}

// True when the whole span was filled. After false its contents must not be used, as part of it
// may have been overwritten.
bool range_source::read(std::uint64_t start, std::span<std::uint8_t> into) const {
  return fd_ && platform::pread_full(fd_.get(), into.data(), into.size(), start) == into.size();
}

// The buffer is made at the first copy that is not refused and then kept, so copies from one
// object must not run at the same time: they would overwrite each other's bytes.
int range_source::copy(std::uint32_t start, std::uint32_t end, const std::filesystem::path& output, unsigned mode) {
  if (int s = refusal(start, end, output); s != range_copy_ok) return s;
  // One buffer for every copy out of this input, for when the kernel cannot copy.
  if (!buffer_) buffer_ = try_allocate_bytes(copy_chunk(copy_file_range_step));
  if (!buffer_) return range_copy_no_buffer;
  return run_copy_from(fd_.get(), start, end, output, mode, buffer_.get(), copy_chunk(copy_file_range_step),
                       identity_transform{});
}

// The file comes back written but not committed, and putting it in place is up to the caller. All
// failures give nullptr without a reason, and t_output_error is not touched.
std::unique_ptr<platform::pending_file> range_source::copy_to_pending(std::uint32_t start, std::uint32_t end,
                                                                      const std::filesystem::path& output) const {
  if (refusal(start, end, output) != range_copy_ok) return nullptr;
  auto out = std::make_unique<platform::pending_file>(output, member_file);
  if (!out->ok()) return nullptr;
  // The kernel is tried before a buffer exists, so memory is taken only when it declines. It
  // declines only before the first byte, so the loop below can begin at `start` again.
  std::optional<loop_result> r = kernel_copy(fd_.get(), out->fd(), start, end - start);
  if (!r) {
    constexpr std::size_t chunk = copy_chunk(copy_range_to_new_file_step);
    auto buffer = try_allocate_bytes(chunk);
    if (!buffer) return nullptr;
    r = copy_loop(fd_.get(), out->fd(), start, end - start, buffer.get(), chunk, identity_transform{});
  }
  // Unlike run_copy_from, a short input gives up the whole output. The explicit move is needed
  // because a conditional expression does not move a local by itself.
  return *r == loop_result::ok ? std::move(out) : nullptr;
}

// Opens its input anew for each call; range_source::copy does the same work with the input and
// buffer kept.
int copy_file_range(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                    const std::filesystem::path& output, unsigned mode) {
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  constexpr std::size_t chunk = copy_chunk(copy_file_range_step);
  auto buffer = try_allocate_bytes(chunk);
  if (!buffer) return range_copy_no_buffer;
  return run_copy(start, end, input, output, mode, buffer.get(), chunk, identity_transform{});
}

// Does not go through run_copy because the head has to be written between opening the output and
// copying the range. The head is written as given; `how` applies to the range alone.
int copy_range_after_head(std::span<const std::uint8_t> head, std::uint32_t start, std::uint32_t end,
                          const std::filesystem::path& input, const std::filesystem::path& output,
                          range_transform how) {
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  // A unit of 0 would keep doubling_transform from ever advancing.
  if (how.kind == range_transform::doubled && how.unit == 0) return range_copy_no_output;
  constexpr std::size_t chunk = copy_chunk(copy_file_range_step);
  auto buffer = try_allocate_bytes(chunk);
  // The second block is taken for doubling alone, at twice the size because each byte read becomes
  // two. It is not tried when the first one failed.
  auto doubled = how.kind == range_transform::doubled && buffer ? try_allocate_bytes(2 * chunk) : nullptr;
  if (!buffer || (how.kind == range_transform::doubled && !doubled)) return range_copy_no_buffer;
  unique_fd in = open_input(input);
  if (!in) return range_copy_no_input;
  t_output_error = 0;
  auto out = output_file::open(output, false);
  if (!out) return range_copy_no_output;
  // The head goes into the pending file, so a failure here leaves an existing target as it was.
  if (!platform::write_all(out->fd(), head.data(), head.size())) return output_failed(errno);
  // Counts input bytes; with doubling, twice as many are written after the head.
  const std::uint64_t length = end - start;
  loop_result r = loop_result::ok;
  switch (how.kind) {
    case range_transform::plain:
      r = copy_loop(in.get(), out->fd(), start, length, buffer.get(), chunk, identity_transform{});
      break;
    case range_transform::xor_key:
      r = copy_loop(in.get(), out->fd(), start, length, buffer.get(), chunk,
                    byte_map([key = how.key](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ key); }));
      break;
    case range_transform::doubled:
      r = copy_loop(in.get(), out->fd(), start, length, buffer.get(), chunk,
                    doubling_transform{how.unit, doubled.get()});
      break;
  }
  if (r == loop_result::write_failed) return output_failed(errno);
  // The input shrank while it was read: the pending file goes, never a part of it.
  if (r == loop_result::short_input) return range_copy_short_input;
  return out->commit() ? range_copy_ok : range_copy_no_output;
}

// Replaces run_copy's silent refusal with a message box when no buffer can be had, and returns a
// code of its own so the caller can tell that the user has been told.
int copy_range_to_new_file(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                           const std::filesystem::path& output) {
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  constexpr std::size_t chunk = copy_chunk(copy_range_to_new_file_step);
  auto buffer = try_allocate_bytes(chunk);
  if (!buffer) {
    memory_getter_failed_box();
    return range_copy_no_buffer_boxed;
  }
  return run_copy(start, end, input, output, mode_create, buffer.get(), chunk, identity_transform{});
}

// The temporary range_source closes the input on return. The pending file has its own descriptor
// and outlives it.
std::unique_ptr<platform::pending_file> copy_range_to_pending(std::uint32_t start, std::uint32_t end,
                                                              const std::filesystem::path& input,
                                                              const std::filesystem::path& output) {
  return range_source(input).copy_to_pending(start, end, output);
}

// The subtraction wraps modulo 256: key 0x10 and byte 0x20 give 0xF0. Applying the same key again
// restores the byte, since key - (key - b) is b.
int copy_range_subtract_from_key(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                                 const std::filesystem::path& output, std::uint8_t key, unsigned mode) {
  return keyed_copy(start, end, input, output, mode,
                    byte_map([key](std::uint8_t b) { return static_cast<std::uint8_t>(key - b); }));
}

// Also its own inverse: 0x5A with key 0xFF becomes 0xA5, and a second pass gives 0x5A back.
int copy_range_xor_key(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                       const std::filesystem::path& output, std::uint8_t key, unsigned mode) {
  return keyed_copy(start, end, input, output, mode,
                    byte_map([key](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ key); }));
}

// Negation modulo 256: 0x01 becomes 0xFF, while 0x00 and 0x80 stay as they are.
int copy_range_negated(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                       const std::filesystem::path& output, unsigned mode) {
  return keyed_copy(start, end, input, output, mode,
                    byte_map([](std::uint8_t b) { return static_cast<std::uint8_t>(0u - b); }));
}

int copy_range_inverted(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                        const std::filesystem::path& output) {
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  // Two blocks as the copier always had: the bytes read and the bytes to write.
  constexpr std::size_t chunk = copy_chunk(inverted_copy_step);
  auto in_block = try_allocate_bytes(chunk);
  auto out_block = in_block ? try_allocate_bytes(chunk) : nullptr;
  // A null out_block covers both failures, as the second block is not tried without the first. The
  // first is released before the box, so it is not held while the message is shown.
  if (!out_block) {
    in_block.reset();
    memory_getter_failed_box();
    return range_copy_no_buffer_boxed;
  }
  // The lambda captures this bare pointer, so out_block has to live until run_copy returns.
  std::uint8_t* out = out_block.get();
  auto invert = [out](std::span<std::uint8_t> data) -> std::span<const std::uint8_t> {
    // The byte is widened to int before ~, which sets the high bits too; the cast keeps the low
    // eight, so 0x0F becomes 0xF0.
    for (std::size_t i = 0; i < data.size(); ++i) out[i] = static_cast<std::uint8_t>(~data[i]);
    return {out, data.size()};
  };
  return run_copy(start, end, input, output, mode_create, in_block.get(), chunk, invert);
}

// Returns 0 or -1 and puts the detail in *status when that is given. Success writes no status of
// its own: after a fallback to a smaller buffer the fallback's code remains, and otherwise the
// caller's value is unchanged.
std::int64_t LoadBinary5(std::uint64_t start, std::uint64_t end, const std::filesystem::path& input,
                         const std::filesystem::path& output, unsigned speed_mode, unsigned output_mode,
                         std::uint16_t* status) {
  static constexpr std::string_view caption = "LoadBinary5のｴﾗｰ報告";
  auto store = [status](std::uint16_t s) {
    if (status) *status = s;
  };
  // Once per run: the members after the first go into the run's final list.
  auto box = [](std::string_view text) {
    if (first_showing_in_run(text)) platform::current_ui().message_box(text, caption, platform::mb_iconinformation);
  };
  // Stricter than check_range: an empty range is an error here.
  if (start >= end) {
    store(load_binary_bad_range);
    return -1;
  }

  struct rung {
    std::size_t size;
    std::string_view fallback_text;  // shown when this size fails
    std::uint16_t fallback_status;
  };
  // Ordered from large to small. If 1,000,000 bytes fail and 640,000 succeed, the first text is
  // shown, load_binary_fell_to_default is stored and the copy runs in steps of 640,000.
  static constexpr rung ladder[] = {
      {1'000'000, "この環境では高速モードで実行できません\nﾃﾞﾌｫﾙﾄモードにて再起動します。",
       load_binary_fell_to_default},
      {640'000, "この環境ではﾃﾞﾌｫﾙﾄの速度で実行できません\n低速モードにて再起動します。", load_binary_fell_to_slow},
      {81'920,
       "この環境では低速モードを使用しても実行できません\n超低速モードを使用します。\nなお、このモードを使用した場合、"
       "データの転送には\n長時間かかることが予想されます",
       load_binary_fell_to_slowest},
      {8'192, "この環境ではこの関数は使用できません。", load_binary_no_buffer},
  };
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t step = 0;
  // The default speed skips the largest size and begins with 640,000 bytes.
  for (std::size_t i = (speed_mode & load_speed_default) ? 1 : 0; i < std::size(ladder); ++i) {
    buffer = try_allocate_bytes(ladder[i].size);
    if (buffer) {
      step = ladder[i].size;
      break;
    }
    box(ladder[i].fallback_text);
    store(ladder[i].fallback_status);
  }
  // Box and status for this case were already handled by the last rung.
  if (!buffer) return -1;

  // The input is only ever read: files copied from a CD are read-only.
  const int pre = check_range(start, end, input, output);
  if (pre == range_copy_no_input) {
    box("読み取りに指定されたファイルが存在しません\nパス名を再確認してください");
    store(load_binary_no_input);
    return -1;
  }
  if (pre == range_copy_short_input) {
    store(load_binary_range_past_end);
    return -1;
  }
  if (pre == range_copy_output_is_input) {
    store(load_binary_output_is_input);
    return -1;
  }
  // Anything without the append bit creates, so run_copy_from cannot refuse the mode.
  const unsigned mode = (output_mode & mode_append) ? mode_append : mode_create;
  const int r = run_copy(start, end, input, output, mode, buffer.get(), step, identity_transform{});
  // The input can vanish or shrink after the check above, so those two results are handled again.
  // What remains for the default case is an output that failed.
  switch (r) {
    case range_copy_ok:
      return 0;
    case range_copy_no_input:
      box("読み取りに指定されたファイルが存在しません\nパス名を再確認してください");
      store(load_binary_no_input);
      return -1;
    case range_copy_short_input:
      store(load_binary_range_past_end);
      return -1;
    default:
      box("書きこみに指定されたファイルが作成できません\nパス名を再確認してください");
      store(load_binary_no_output);
      return -1;
  }
}

// Doubles sample frames and writes no header. A 1,000-byte range becomes 2,000 bytes; `start`
// should lie on a frame boundary, because units are counted from there.
int LoadBinaryWAV(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                  const std::filesystem::path& output, unsigned mode, std::uint32_t format) {
  std::size_t unit = 0;
  // The unit is one frame: two 16-bit channels make 4 bytes, one makes 2. Left and right thus stay
  // paired when a frame is repeated.
  if (format == wav_format_stereo16)
    unit = 4;
  else if (format == wav_format_mono16)
    unit = 2;
  else {
    platform::current_ui().message_box("対応していない転送レートです", "LoadBinaryWAV", platform::mb_ok);
    return range_copy_no_output;
  }
  if (int s = check_range(start, end, input, output); s != range_copy_ok) return s;
  constexpr std::size_t chunk = copy_chunk(keyed_copy_step);
  auto in_block = try_allocate_bytes(chunk);
  // Twice the input block, as doubling_transform requires.
  auto out_block = in_block ? try_allocate_bytes(2 * chunk) : nullptr;
  if (!out_block) return range_copy_no_buffer;
  return run_copy(start, end, input, output, mode, in_block.get(), chunk, doubling_transform{unit, out_block.get()});
}

namespace {
int read_range(std::uint64_t start, std::uint64_t end, const std::filesystem::path& path,
               std::vector<std::uint8_t>& block) {
  // Cleared before any check, so a failed read leaves the caller with an empty block and not old
  // data.
  block.clear();
  // A reversed range gets the same answer, which also keeps the subtraction below from wrapping.
  if (start >= end) return range_read_empty;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return range_read_no_file;
  // Never allocate more than the file can hold.
  if (end > static_cast<std::uint64_t>(st.st_size)) return range_read_past_end;
  unique_fd in = open_input(path);
  if (!in) return range_read_no_file;
  const std::size_t n = static_cast<std::size_t>(end - start);
  if (!allocation_allowed(n)) return range_read_no_memory;
  try {
    block.resize(n);
  } catch (const std::bad_alloc&) {
    return range_read_no_memory;
  }
  // The file may have shrunk since its size was taken. A partial block is dropped rather than
  // returned.
  if (platform::pread_full(in.get(), block.data(), n, start) != n) {
    block.clear();
    return range_read_past_end;
  }
  return range_read_ok;
}
}  // namespace

int read_range_to_block(std::uint64_t start, std::uint64_t end, const std::filesystem::path& path,
                        std::vector<std::uint8_t>& block) {
  return read_range(start, end, path, block);
}

// Takes 32-bit bounds, which widen without loss, and otherwise reads exactly as
// read_range_to_block does.
int read_range_to_heap(std::uint32_t start, std::uint32_t end, const std::filesystem::path& path,
                       std::vector<std::uint8_t>& block) {
  return read_range(start, end, path, block);
}

}  // namespace qm
