/*
 * Implements a byte array with clamped positions and an in-memory file that reads through a moving
 * position and writes by appending. Loading or assigning content puts the position back to 0,
 * while appending moves it to the end. Callers encode or decode the content with xor_bytes,
 * separately from loading and writing.
 */
#include "runner/core/file_data.h"

#include <algorithm>
#include <cstring>

namespace vespra {

void byte_buffer::resize(std::uint32_t n, std::uint8_t fill) {
  if (n > bytes_.capacity()) bytes_.reserve(n);
  bytes_.resize(n, fill);
}

void byte_buffer::insert(std::uint32_t position, std::uint32_t count, std::uint8_t value) {
  if (count == 0) return;
  position = std::min(position, size());
  bytes_.insert(bytes_.begin() + position, count, value);
}

std::uint32_t byte_buffer::insert_one(std::uint32_t position, std::uint8_t value) {
  position = std::min(position, size());
  bytes_.insert(bytes_.begin() + position, value);
  return position;
}

std::uint32_t byte_buffer::erase(std::uint32_t first, std::uint32_t last) {
  first = std::min(first, size());
  // A last below first is raised to first, so erase(5, 2) on ten bytes removes nothing and returns
  // 5.
  last = std::clamp(last, first, size());
  bytes_.erase(bytes_.begin() + first, bytes_.begin() + last);
  return first;
}

std::uint32_t file_data::read(void* destination, std::uint32_t n) {
  std::uint32_t count = std::min(n, size() - position_);
  if (count) std::memcpy(destination, bytes.data() + position_, count);
  position_ += count;
  return count;
}

void file_data::seek(std::int32_t offset, int origin) {
  // The sum is made in 64 bits so that a step before the start stays negative: from position 4, an
  // offset of -6 gives -2 and lands on 0.
  std::int64_t base = origin == 0 ? 0 : (origin == 2 ? std::int64_t{size()} : std::int64_t{position_});
  position_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(base + offset, 0, size()));
}

void file_data::put_byte(std::uint8_t value) {
  bytes.push_back(value);
  position_ = size();
}

void file_data::put_text(std::string_view text) {
  bytes.append(text);
  position_ = size();
}

bool file_data::assign_text(std::string_view text) {
  bytes.clear();
  bytes.append(text);
  position_ = 0;
  return true;
}

bool file_data::load_segment(std::FILE* file, std::int64_t offset, std::uint32_t size) {
  if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) return false;
  bytes.resize_for_overwrite(size);  // every byte is read over
  position_ = 0;
  const std::size_t got = std::fread(bytes.data(), 1, size, file);
  if (got == size) return true;
  // The resize left the bytes unset, so the part that was not read is cleared.
  std::memset(bytes.data() + got, 0, size - got);
  return false;
}

bool file_data::write_at(std::FILE* file, std::int64_t offset) const {
  if (offset < 0 || fseeko(file, offset, SEEK_SET) != 0) return false;
  return std::fwrite(bytes.data(), 1, size(), file) == size();
}

void file_data::xor_bytes(std::uint8_t key) {
  // Applying the same key twice restores the bytes.
  std::uint8_t* p = bytes.data();
  for (std::uint32_t i = 0, n = size(); i < n; ++i) p[i] ^= key;
}

}  // namespace vespra
