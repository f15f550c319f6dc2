// Copying a byte range [start, end) of one file into a new file or onto the
// end of one, plainly or transforming each byte, and reading a range into memory.
//
// Every stream copier writes only the bytes it read. Before anything is opened
// it refuses a range with start > end and a range that ends past the input's
// end, and it refuses an output that is its input. A created output is written
// unnamed or under a temporary name beside it and put in place when complete.
#pragma once

#include "converter/toolkit/allocation.h"
#include "platform/fd_io.h"
#include "platform/pending_file.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qm {

// Output modes: create (or truncate) the output, or append to it (created when missing).
// When both are given, append wins.
constexpr unsigned mode_create = 0x4000, mode_append = 0x8000;

// Results of the stream copiers.
enum range_copy_status : int {
  range_copy_ok = 0,
  range_copy_no_input = -1,           // the input cannot be opened
  range_copy_short_input = -2,        // the input does not hold the whole range
  range_copy_no_output = -3,          // the output cannot be opened (also: unsupported sample format)
  range_copy_bad_range = -4,          // start > end
  range_copy_output_is_input = -5,    // output and input are the same file
  range_copy_no_buffer = -50,         // the buffer cannot be had
  range_copy_no_buffer_boxed = -100,  // the same, after the box "Memory Getter Is Failed!"
};

// The plain copy, in steps of 262,144 bytes. Results 0, -1, -2, -3, -4, -5, -50.
int copy_file_range(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                    const std::filesystem::path& output, unsigned mode);

// One input kept open for many copies out of it, as an archive's members are:
// opened and examined once, not once per copy.
class range_source {
 public:
  explicit range_source(const std::filesystem::path& input);
  // False when the input is not a regular file that opens for reading.
  bool ok() const { return static_cast<bool>(fd_); }
  std::uint64_t size() const { return size_; }
  // The open input, for reading it otherwise (its index) without opening it again.
  int descriptor() const { return fd_.get(); }
  // As copy_file_range, from this input. Results 0, -1, -2, -3, -4, -5, -50.
  int copy(std::uint32_t start, std::uint32_t end, const std::filesystem::path& output, unsigned mode);
  // As copy_range_to_pending, from this input. Reads at explicit positions and
  // keeps no buffer: several threads may copy at once.
  std::unique_ptr<platform::pending_file> copy_to_pending(std::uint32_t start, std::uint32_t end,
                                                          const std::filesystem::path& output) const;
  // What copy() would refuse before writing (-1, -2, -4, -5), else range_copy_ok.
  int refusal(std::uint32_t start, std::uint32_t end, const std::filesystem::path& output) const;
  // Reads into.size() bytes from `start` into `into`: true when all were there. A file cut
  // short since it was opened gives false, never a fault, as a mapping of it would.
  // Reads at an explicit position: several threads may read at once.
  bool read(std::uint64_t start, std::span<std::uint8_t> into) const;

 private:
  platform::unique_fd fd_;
  std::uint64_t size_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// How copy_range_after_head writes the bytes of its range: as they are, each
// XORed with `key` (copy_range_xor_key's transform), or each unit of `unit`
// bytes twice in a row, a partial last unit too (LoadBinaryWAV's).
struct range_transform {
  enum kind_t { plain, xor_key, doubled } kind = plain;
  std::uint8_t key = 0;
  std::size_t unit = 0;
};

// The copy into a created file that begins with `head`, complete or not at
// all: a member stored with its first bytes replaced gets them back, a raw
// sound its WAVE header. Results as copy_file_range.
int copy_range_after_head(std::span<const std::uint8_t> head, std::uint32_t start, std::uint32_t end,
                          const std::filesystem::path& input, const std::filesystem::path& output,
                          range_transform how = {});

// Plain copy into a created file, in steps of 200,000 bytes. Results 0, -1, -2, -3, -4, -5, -100.
int copy_range_to_new_file(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                           const std::filesystem::path& output);
// The same copy left under its temporary name, for a caller that names its files in an
// order of its own: the pending file once the range was copied whole, else null (nothing
// is left, nothing is shown; copy_range_to_new_file then tells why).
std::unique_ptr<platform::pending_file> copy_range_to_pending(std::uint32_t start, std::uint32_t end,
                                                              const std::filesystem::path& input,
                                                              const std::filesystem::path& output);

// Each byte b written as key - b (mod 256), in steps of 8,192 bytes.
int copy_range_subtract_from_key(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                                 const std::filesystem::path& output, std::uint8_t key, unsigned mode);

// Each byte b written as b XOR key, in steps of 8,192 bytes.
int copy_range_xor_key(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                       const std::filesystem::path& output, std::uint8_t key, unsigned mode);

// Each byte b written as -b (mod 256), in steps of 8,192 bytes.
int copy_range_negated(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                       const std::filesystem::path& output, unsigned mode);

// Each byte b written as NOT b into a created file, in steps of 64,000 bytes. Results as
// copy_range_to_new_file.
int copy_range_inverted(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                        const std::filesystem::path& output);

// Step sizes of the copiers above.
constexpr std::size_t copy_file_range_step = 262'144;
constexpr std::size_t copy_range_to_new_file_step = 200'000;
constexpr std::size_t keyed_copy_step = 8'192;
constexpr std::size_t inverted_copy_step = 64'000;
// Each copier reads and writes whole steps, several at a time: a chunk of about 1 MiB, so
// that a copy costs few system calls. Its buffers are of this size.
constexpr std::size_t copy_chunk(std::size_t step) {
  return step * ((std::size_t{1} << 20) / step > 0 ? (std::size_t{1} << 20) / step : 1);
}

// LoadBinary5: speed modes and the statuses it stores.
constexpr unsigned load_speed_fast = 0x1000, load_speed_default = 0x2000;
enum load_binary_status : std::uint16_t {
  load_binary_bad_range = 1,  // start not below end
  load_binary_no_input = 2,
  load_binary_no_output = 3,
  load_binary_range_past_end = 4,  // the range ends past the input's end (refused, nothing opened)
  load_binary_output_is_input = 5,
  load_binary_fell_to_default = 132,  // 1,000,000 bytes failed, 640,000 tried
  load_binary_fell_to_slow = 129,     // 640,000 failed, 81,920 tried
  load_binary_fell_to_slowest = 130,  // 81,920 failed, 8,192 tried
  load_binary_no_buffer = 131,
};

// Copies [start, end) with the largest buffer of its ladder that can be had, showing a box for
// each fallback. Returns 0 or -1; stores the status in *status when given (a fallback status
// stays stored when the copy then succeeds).
std::int64_t LoadBinary5(std::uint64_t start, std::uint64_t end, const std::filesystem::path& input,
                         const std::filesystem::path& output, unsigned speed_mode, unsigned output_mode,
                         std::uint16_t* status);

// Sample formats of LoadBinaryWAV: 4-byte units (16-bit stereo frames) or 2-byte units
// (16-bit mono samples), each written twice.
constexpr std::uint32_t wav_format_stereo16 = 1, wav_format_mono16 = 0x40000000;
// Results 0, -1, -2, -3 (also for a format it does not copy, after its box), -4, -5, -50.
int LoadBinaryWAV(std::uint32_t start, std::uint32_t end, const std::filesystem::path& input,
                  const std::filesystem::path& output, unsigned mode, std::uint32_t format);

// Results of the two readers.
enum range_read_status : int {
  range_read_ok = 0,
  range_read_empty = 1,  // start not below end
  range_read_no_file = 2,
  range_read_no_memory = 3,
  range_read_past_end = 4,  // the range ends past the file's end, or the read came up short
};
// Read [start, end) of a file into `block` (cleared first; holds the bytes only on success).
int read_range_to_block(std::uint64_t start, std::uint64_t end, const std::filesystem::path& path,
                        std::vector<std::uint8_t>& block);
int read_range_to_heap(std::uint32_t start, std::uint32_t end, const std::filesystem::path& path,
                       std::vector<std::uint8_t>& block);

// Why the last copy on this thread could not write its output (an errno; 0 when
// it did not fail there or the system gave no reason).
int last_output_error();

// Test hook: runs once the input and output are open, before the first read.
using after_open_hook_fn = std::function<void()>;
void set_after_open_hook(after_open_hook_fn hook);

}  // namespace qm
