// A fixed-size ring of bytes between the bzip2 coder and its caller: the coder
// fills it (reading) or drains it (writing), so at most `size` bytes are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace common {

struct byte_ring {
  std::vector<std::uint8_t> data;
  std::int32_t size = 0;
  std::int32_t read = 0;   // next byte to take
  std::int32_t write = 0;  // next byte to store
  bool end = false;        // no further bytes will be stored
  std::int32_t count = 0;  // stored and not yet taken

  // Contiguous stored bytes at the read position, and free room at the write position.
  std::span<const std::uint8_t> readable() const;
  std::span<std::uint8_t> writable();
  void consume(std::size_t n);  // n <= readable().size()
  void commit(std::size_t n);   // n <= writable().size()
};

inline constexpr int ring_empty = -2;  // nothing there yet (or no room)
inline constexpr int ring_ended = -1;  // empty for good

// nullptr for a size that is not positive or when memory fails.
std::unique_ptr<byte_ring> create_byte_ring(std::int32_t size);

// The next byte; ring_empty when empty and not ended, ring_ended when empty and ended.
int ring_get_byte(byte_ring& ring);
// Puts back the byte just taken; returns it.
int ring_unget_byte(int byte, byte_ring& ring);
// Stores one byte; ring_empty (nothing stored) when full, else the byte.
int ring_put_byte(int byte, byte_ring& ring);
void ring_mark_end(byte_ring& ring);
// ring_empty when fewer than n bytes are stored and the ring has not ended
// (nothing taken); else takes min(n, count) bytes and returns that number.
int ring_read_block(byte_ring& ring, std::uint8_t* dest, std::int32_t n);
// ring_empty (nothing stored) when n bytes do not fit; else stores them and returns n.
int ring_write_block(byte_ring& ring, const std::uint8_t* src, std::int32_t n);

}  // namespace common
