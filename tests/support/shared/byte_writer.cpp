/*
 * Builds binary data by appending, then changes bytes already there. The appending calls return
 * the writer so that they chain. The patch calls never grow the buffer and throw when their range
 * does not fit, so a field known only later must first be written with some placeholder.
 */
#include "tests/support/shared/byte_writer.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

byte_writer& byte_writer::u8(std::uint8_t v) {
  data_.push_back(v);
  return *this;
}

byte_writer& byte_writer::le(std::uint64_t v, int n) {
  // le(0x1234, 2) appends 34 12. n may be at most 8, as a 64-bit value cannot be shifted by 64.
  for (int i = 0; i < n; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

byte_writer& byte_writer::be(std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

byte_writer& byte_writer::bytes(std::span<const std::uint8_t> b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}

byte_writer& byte_writer::text(std::string_view s) {
  data_.insert(data_.end(), s.begin(), s.end());
  return *this;
}

byte_writer& byte_writer::fill(std::size_t n, std::uint8_t b) {
  data_.insert(data_.end(), n, b);
  return *this;
}

byte_writer& byte_writer::fixed_name(std::string_view name, std::size_t width) {
  // A short name is padded with zeros, abc in width 8 getting five; one that fills the width is
  // cut there and has no terminator.
  const std::size_t n = std::min(name.size(), width);
  data_.insert(data_.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
  data_.insert(data_.end(), width - n, 0);
  return *this;
}

byte_writer& byte_writer::zname(std::string_view name) {
  text(name);
  return u8(0);
}

void byte_writer::check(std::size_t at, std::size_t n) const {
  // Subtracts because at + n could wrap; the first test keeps the difference from doing so. With
  // 10 bytes, 2 at 8 fit and 3 do not.
  if (at > data_.size() || n > data_.size() - at) throw std::out_of_range("byte_writer: patch outside the buffer");
}

void byte_writer::patch_u8(std::size_t at, std::uint8_t v) {
  check(at, 1);
  data_[at] = v;
}

void byte_writer::patch_le(std::size_t at, std::uint64_t v, int n) {
  check(at, static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) data_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void byte_writer::patch_be(std::size_t at, std::uint64_t v, int n) {
  check(at, static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) data_[at + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

void byte_writer::patch_bytes(std::size_t at, std::span<const std::uint8_t> b) {
  check(at, b.size());
  std::copy(b.begin(), b.end(), data_.begin() + static_cast<std::ptrdiff_t>(at));
}

void byte_writer::transform(const std::function<std::uint8_t(std::uint8_t, std::size_t)>& f, std::size_t from,
                            std::size_t to) {
  to = std::min(to, data_.size());
  // f is given the index in the whole buffer, not the distance from `from`; a start past the end
  // changes nothing.
  for (std::size_t i = from; i < to; ++i) data_[i] = f(data_[i], i);
}

void byte_writer::xor_with(std::uint8_t key, std::size_t from, std::size_t to) {
  transform([key](std::uint8_t b, std::size_t) { return static_cast<std::uint8_t>(b ^ key); }, from, to);
}

void byte_writer::save(const std::filesystem::path& p) const { write_file(p, data_); }

}  // namespace test_support
