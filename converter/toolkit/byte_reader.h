// One bounds-checked reader for the bytes of game files: integers of either
// order, fixed-width and NUL-ended names, seek and skip. Reading past the end
// throws a format_error, so a malformed archive cannot read out of bounds.
#pragma once

#include "common/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// A file whose layout is not what its reader expects.
class format_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class byte_reader {
 public:
  byte_reader() = default;
  explicit byte_reader(std::span<const std::uint8_t> data) : data_(data) {}
  byte_reader(const std::vector<std::uint8_t>& data) : data_(data) {}

  std::size_t size() const { return data_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  // Absolute position; the end itself is a valid position.
  void seek(std::size_t position) {
    if (position > data_.size()) fail("位置がデータの外です", position);
    pos_ = position;
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }

  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::uint16_t le16() { return le<std::uint16_t>(); }
  std::uint32_t le32() { return le<std::uint32_t>(); }
  std::uint64_t le64() { return le<std::uint64_t>(); }
  std::uint16_t be16() { return be<std::uint16_t>(); }
  std::uint32_t be32() { return be<std::uint32_t>(); }
  std::uint64_t be64() { return be<std::uint64_t>(); }

  template <class T>
  T le() {
    need(sizeof(T));
    const T v = common::read_le<T>(data_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }
  template <class T>
  T be() {
    need(sizeof(T));
    const T v = common::read_be<T>(data_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }

  // The next n bytes, as a view into the data.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    need(n);
    auto r = data_.subspan(pos_, n);
    pos_ += n;
    return r;
  }
  void read_into(std::span<std::uint8_t> out) {
    auto b = bytes(out.size());
    if (!b.empty()) std::memcpy(out.data(), b.data(), b.size());
  }

  // A name in a field of `width` bytes: the bytes before the first NUL (all of them when
  // there is none). Always consumes the whole field.
  std::string fixed_name(std::size_t width) {
    auto b = bytes(width);
    std::size_t n = 0;
    while (n < b.size() && b[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(b.data()), n);
  }

  // A NUL-ended name of at most `cap` bytes before its NUL; consumes the NUL. Throws when no
  // NUL comes within the cap or before the end.
  std::string name_to_zero(std::size_t cap) {
    if (at_end()) fail("名前の終わりの NUL がありません", pos_);
    const std::size_t limit = std::min(cap, remaining());
    const auto* start = data_.data() + pos_;
    const void* z = limit < remaining() ? std::memchr(start, 0, limit + 1) : std::memchr(start, 0, limit);
    if (!z) fail("名前の終わりの NUL がありません", pos_);
    const std::size_t n = static_cast<const std::uint8_t*>(z) - start;
    std::string r(reinterpret_cast<const char*>(start), n);
    pos_ += n + 1;
    return r;
  }

  // A reader over [offset, offset + n) of the same data, positioned at its start.
  byte_reader sub(std::size_t offset, std::size_t n) const {
    if (offset > data_.size() || n > data_.size() - offset) fail("範囲がデータの外です", offset);
    return byte_reader(data_.subspan(offset, n));
  }

  // True when [offset, offset + n) lies inside the data (no overflow).
  bool holds(std::uint64_t offset, std::uint64_t n) const {
    return offset <= data_.size() && n <= data_.size() - offset;
  }

 private:
  void need(std::size_t n) const {
    if (n > remaining()) fail("データの終わりを越えて読もうとしました", pos_);
  }
  [[noreturn]] static void fail(const char* what, std::size_t at) {
    throw format_error(std::string(what) + "（位置 " + std::to_string(at) + "）");
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Throws format_error unless `count` entries of `width` bytes from `at` lie inside `r`: an
// index checks its count before it reserves anything for it.
inline void require_table(const byte_reader& r, std::uint64_t at, std::uint64_t count, std::uint64_t width) {
  if (width != 0 && count > (UINT64_MAX - at) / width) throw format_error("項目数が大きすぎます");
  if (!r.holds(at, count * width))
    throw format_error("項目数 " + std::to_string(count) + " の表がファイルに収まりません");
}

// A whole file's bytes for a byte_reader: mapped read-only where possible, else read in.
// The mapping is never written through; a file that cannot be opened gives nullopt.
// Touching a mapping past the end of a file that another program has cut short since
// kills the process (SIGBUS): a mapping is for reading an index at the start of a run;
// member bytes read later come through a descriptor (range_source), and a file read
// whole while it may change is read in (read_in).
class file_bytes {
 public:
  static std::optional<file_bytes> open(const std::filesystem::path& path);
  // The file read into memory, never mapped: a file cut short meanwhile gives the bytes
  // that were there.
  static std::optional<file_bytes> read_in(const std::filesystem::path& path);
  // The bytes of a regular file already open as `fd`, `size` bytes long; the
  // descriptor stays the caller's.
  static file_bytes of_descriptor(int fd, std::uint64_t size);

  file_bytes(file_bytes&& o) noexcept;
  file_bytes& operator=(file_bytes&& o) noexcept;
  file_bytes(const file_bytes&) = delete;
  file_bytes& operator=(const file_bytes&) = delete;
  ~file_bytes();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  byte_reader reader() const { return byte_reader(bytes()); }

 private:
  file_bytes() = default;
  void release();
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<std::uint8_t> copy_;
};

// Reads [offset, offset + n) of a file; nullopt when the file does not open or does not hold
// the range. For an index at a known place in a large archive.
std::optional<std::vector<std::uint8_t>> read_file_range(const std::filesystem::path& path, std::uint64_t offset,
                                                         std::uint64_t n);

}  // namespace qm
