// A growable byte array and a named file held whole in memory with a read position.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace vespra {

// An allocator whose value-less construction leaves bytes as they come, so a
// buffer can grow for a read without being zeroed first.
template <class T>
struct uninitialized_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = uninitialized_allocator<U>;
  };
  uninitialized_allocator() = default;
  template <class U>
  uninitialized_allocator(const uninitialized_allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class byte_buffer {
 public:
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(bytes_.capacity()); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t operator[](std::uint32_t i) const { return bytes_[i]; }
  std::uint8_t& operator[](std::uint32_t i) { return bytes_[i]; }

  void reserve(std::uint32_t n) { bytes_.reserve(n); }
  void resize(std::uint32_t n, std::uint8_t fill = 0);
  // Size n; bytes past the old size are unset, for the caller to write.
  void resize_for_overwrite(std::uint32_t n) { bytes_.resize(n); }
  // count copies of value at position (clamped to the size); the tail moves up.
  void insert(std::uint32_t position, std::uint32_t count, std::uint8_t value);
  std::uint32_t insert_one(std::uint32_t position, std::uint8_t value);
  void push_back(std::uint8_t value) { bytes_.push_back(value); }
  // Removes [first, last) (both clamped to the size); returns first.
  std::uint32_t erase(std::uint32_t first, std::uint32_t last);
  void clear() { bytes_.clear(); }
  void release() { decltype(bytes_)().swap(bytes_); }
  void append(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

 private:
  std::vector<std::uint8_t, uninitialized_allocator<std::uint8_t>> bytes_;
};

class file_data {
 public:
  shared_string name;
  byte_buffer bytes;

  std::uint32_t position() const { return position_; }
  std::uint32_t size() const { return bytes.size(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

  // The byte at the position (0..255) and the position advances; -1 at the end.
  int get_byte() {
    if (position_ >= bytes.size()) return -1;
    return bytes[position_++];
  }
  std::uint32_t read(void* destination, std::uint32_t n);
  // origin 0: from the start; 2: from the size; other: from the position. Clamped to 0..size.
  void seek(std::int32_t offset, int origin);
  void put_byte(std::uint8_t value);
  void put_text(std::string_view text);
  bool assign_text(std::string_view text);
  // The size bytes at offset of the file; position 0. False on a seek or
  // short read (the bytes not read are then 0).
  bool load_segment(std::FILE* file, std::int64_t offset, std::uint32_t size);
  bool write_at(std::FILE* file, std::int64_t offset) const;
  void xor_bytes(std::uint8_t key);
  void clear() {
    name = {};
    bytes.release();
    position_ = 0;
  }

 private:
  std::uint32_t position_ = 0;
};

}  // namespace vespra
