// bzip2 streams behind a byte ring: bz_read hands out decoded bytes in pieces
// of the caller's choosing, bz_write feeds the coder; the three signature
// bytes are a parameter ("BZh" for plain bzip2; the compressor's containers
// carry their own). The converter reads voices through it, the compressor
// writes and reads its containers.
#pragma once

#include "common/byte_ring.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>

namespace common {

// Where compressed bytes come from or go to. A plain FILE is one; the
// compressor puts its encipherment here.
class byte_channel {
 public:
  virtual ~byte_channel() = default;
  // Bytes read (> 0), 0 at the end, < 0 on an error.
  virtual std::ptrdiff_t read(std::span<std::uint8_t> dest) { return -1; }
  // False unless every byte was accepted.
  virtual bool write(std::span<const std::uint8_t> src) { return false; }
  // Flushes and releases; false when anything written was lost.
  virtual bool close() { return true; }
};

// A channel that owns `file` and closes it.
std::unique_ptr<byte_channel> file_channel(std::FILE* file);

inline constexpr std::string_view plain_bz_signature = "BZh";
inline constexpr std::int32_t bz_ring_size = 65536;

struct bz_coder;  // libbz2's state and the compressed-side buffer

// One open stream, owned by the caller between bz_open and bz_close.
struct bz_file {
  std::unique_ptr<byte_channel> channel;
  std::unique_ptr<byte_ring> ring;
  char mode = 'r';
  int level = 9;
  std::unique_ptr<bz_coder> coder;

  bz_file();
  ~bz_file();
  bz_file(const bz_file&) = delete;
  bz_file& operator=(const bz_file&) = delete;
};
using bz_file_ptr = std::unique_ptr<bz_file>;

// Mode text: 'r' read (default), 'w' write, a digit the block size (default 9);
// later characters win, others are ignored. nullptr when memory fails or the
// signature is not three bytes or a written stream asks for block size 0;
// the channel is then destroyed, except for the FILE form, where the FILE
// stays with the caller.
bz_file_ptr bz_open(std::unique_ptr<byte_channel> channel, std::string_view mode,
                    std::string_view signature = plain_bz_signature);
bz_file_ptr bz_open(std::FILE* file, std::string_view mode, std::string_view signature = plain_bz_signature);

// Decoded bytes stored (fewer than n only at the end of the stream), 0 after
// the end, -1 once damaged or unreadable data has been met: the bytes decoded
// before the damage are handed out first.
std::ptrdiff_t bz_read(bz_file& f, std::uint8_t* dest, std::size_t n);
// n, or -1 when the stream cannot take it (write error, read-mode stream).
std::ptrdiff_t bz_write(bz_file& f, const std::uint8_t* src, std::size_t n);
// Finishes a written stream, closes the channel and releases everything.
// 0, or -1 when a write or the close failed or a read met damaged data.
int bz_close(bz_file_ptr f);

}  // namespace common
