/*
 * Moves bytes through a circular buffer whose storage wraps, so stored bytes or free room may lie
 * in two pieces. Producers write into writable() and then commit; consumers copy from readable()
 * and then consume; the byte and block calls are built on the same steps. The read and write
 * positions are equal both when the ring is empty and when it is full, so count tells the two
 * apart.
 */
#include "common/byte_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace common {

std::span<const std::uint8_t> byte_ring::readable() const {
  std::int32_t n = std::min(count, size - read);
  return {data.data() + read, static_cast<std::size_t>(n)};
}

std::span<std::uint8_t> byte_ring::writable() {
  // With size 8, write 2 and count 5, room is min(3, 6) = 3, which stops short of the unread bytes
  // at 5.
  std::int32_t n = std::min(size - count, size - write);
  return {data.data() + write, static_cast<std::size_t>(n)};
}

void byte_ring::consume(std::size_t n) {
  read = static_cast<std::int32_t>((read + n) % size);
  count -= static_cast<std::int32_t>(n);
}

void byte_ring::commit(std::size_t n) {
  write = static_cast<std::int32_t>((write + n) % size);
  count += static_cast<std::int32_t>(n);
}

std::unique_ptr<byte_ring> create_byte_ring(std::int32_t size) {
  if (size <= 0) return nullptr;
  try {
    auto ring = std::make_unique<byte_ring>();
    ring->data.assign(static_cast<std::size_t>(size), 0);
    ring->size = size;
    return ring;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int ring_get_byte(byte_ring& ring) {
  if (ring.count == 0) return ring.end ? ring_ended : ring_empty;
  int b = ring.data[ring.read];
  ring.consume(1);
  return b;
}

int ring_unget_byte(int byte, byte_ring& ring) {
  // Steps back over the slot the last get freed, wrapping from 0 to the end; it relies on that
  // slot still being free.
  ring.read = ring.read == 0 ? ring.size - 1 : ring.read - 1;
  ring.data[ring.read] = static_cast<std::uint8_t>(byte);
  ++ring.count;
  return byte;
}

int ring_put_byte(int byte, byte_ring& ring) {
  if (ring.count == ring.size) return ring_empty;
  ring.data[ring.write] = static_cast<std::uint8_t>(byte);
  ring.commit(1);
  // The mask keeps the result in 0..255, so a stored byte cannot look like the negative
  // ring_empty.
  return byte & 0xFF;
}

void ring_mark_end(byte_ring& ring) { ring.end = true; }

int ring_read_block(byte_ring& ring, std::uint8_t* dest, std::int32_t n) {
  if (n < 0) return ring_empty;
  if (ring.count < n && !ring.end) return ring_empty;
  std::int32_t take = std::min(n, ring.count);
  std::int32_t done = 0;
  // Two passes suffice: with size 8, read 6 and 5 bytes wanted, it copies 2, wraps to 0 and copies
  // 3.
  while (done < take) {
    auto piece = ring.readable();
    std::size_t k = std::min<std::size_t>(piece.size(), static_cast<std::size_t>(take - done));
    std::memcpy(dest + done, piece.data(), k);
    ring.consume(k);
    done += static_cast<std::int32_t>(k);
  }
  return take;
}

int ring_write_block(byte_ring& ring, const std::uint8_t* src, std::int32_t n) {
  if (n < 0 || n > ring.size - ring.count) return ring_empty;
  std::int32_t done = 0;
  while (done < n) {
    auto room = ring.writable();
    std::size_t k = std::min<std::size_t>(room.size(), static_cast<std::size_t>(n - done));
    std::memcpy(room.data(), src + done, k);
    ring.commit(k);
    done += static_cast<std::int32_t>(k);
  }
  return n;
}

}  // namespace common
