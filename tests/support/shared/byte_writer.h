// Builds the bytes of a fixture: integers of each width and order, names in
// fixed fields or NUL-ended, patches of fields written before their values
// were known, and byte transforms over the whole buffer or a part of it.
#pragma once

#include "tests/support/shared/whole_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace test_support {

class byte_writer {
 public:
  byte_writer& u8(std::uint8_t v);
  byte_writer& le16(std::uint16_t v) { return le(v, 2); }
  byte_writer& le32(std::uint32_t v) { return le(v, 4); }
  byte_writer& le64(std::uint64_t v) { return le(v, 8); }
  byte_writer& be16(std::uint16_t v) { return be(v, 2); }
  byte_writer& be32(std::uint32_t v) { return be(v, 4); }
  byte_writer& be64(std::uint64_t v) { return be(v, 8); }
  byte_writer& bytes(std::span<const std::uint8_t> b);
  byte_writer& text(std::string_view s);  // the bytes of s, no NUL
  byte_writer& fill(std::size_t n, std::uint8_t b = 0);
  // `name` in a field of `width` bytes, NUL-padded; a longer name is cut to the width (no NUL).
  byte_writer& fixed_name(std::string_view name, std::size_t width);
  // `name` followed by one NUL.
  byte_writer& zname(std::string_view name);

  // Overwrite bytes already written; throws std::out_of_range outside the buffer.
  void patch_u8(std::size_t at, std::uint8_t v);
  void patch_le16(std::size_t at, std::uint16_t v) { patch_le(at, v, 2); }
  void patch_le32(std::size_t at, std::uint32_t v) { patch_le(at, v, 4); }
  void patch_be32(std::size_t at, std::uint32_t v) { patch_be(at, v, 4); }
  void patch_bytes(std::size_t at, std::span<const std::uint8_t> b);

  // Each byte of [from, to) (to the end by default) replaced by f(byte, offset).
  void transform(const std::function<std::uint8_t(std::uint8_t, std::size_t)>& f, std::size_t from = 0,
                 std::size_t to = static_cast<std::size_t>(-1));
  void xor_with(std::uint8_t key, std::size_t from = 0, std::size_t to = static_cast<std::size_t>(-1));

  std::size_t size() const { return data_.size(); }
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }
  void save(const std::filesystem::path& p) const;

 private:
  byte_writer& le(std::uint64_t v, int n);
  byte_writer& be(std::uint64_t v, int n);
  void patch_le(std::size_t at, std::uint64_t v, int n);
  void patch_be(std::size_t at, std::uint64_t v, int n);
  void check(std::size_t at, std::size_t n) const;
  std::vector<std::uint8_t> data_;
};

}  // namespace test_support
