// Integers in the byte order a file format fixes, read from and stored into
// memory at any alignment: the one home for the shifts every format needs.
// Each is one load or store (and a byte swap where the machine's order
// differs), so the hot loops of decoders can call them per pixel.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace common {

namespace detail {

template <class U>
U byte_swapped(U v) {
  static_assert(std::is_unsigned_v<U>);
  if constexpr (sizeof(U) == 1)
    return v;
  else if constexpr (sizeof(U) == 2)
    return __builtin_bswap16(v);
  else if constexpr (sizeof(U) == 4)
    return __builtin_bswap32(v);
  else
    return __builtin_bswap64(v);
}

template <class T, std::endian order>
T read(const std::uint8_t* p) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native != order) v = byte_swapped(v);
  return static_cast<T>(v);
}

template <class T, std::endian order>
void store(std::uint8_t* p, T value) {
  static_assert(std::is_integral_v<T>);
  auto v = static_cast<std::make_unsigned_t<T>>(value);
  if constexpr (std::endian::native != order) v = byte_swapped(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace detail

// Any integer type, for readers generic over the width.
template <class T>
T read_le(const std::uint8_t* p) {
  return detail::read<T, std::endian::little>(p);
}
template <class T>
T read_be(const std::uint8_t* p) {
  return detail::read<T, std::endian::big>(p);
}
template <class T>
void store_le(std::uint8_t* p, T v) {
  detail::store<T, std::endian::little>(p, v);
}
template <class T>
void store_be(std::uint8_t* p, T v) {
  detail::store<T, std::endian::big>(p, v);
}

inline std::uint8_t read_u8(const std::uint8_t* p) { return *p; }
inline std::uint16_t read_le16(const std::uint8_t* p) { return read_le<std::uint16_t>(p); }
inline std::uint32_t read_le32(const std::uint8_t* p) { return read_le<std::uint32_t>(p); }
inline std::uint64_t read_le64(const std::uint8_t* p) { return read_le<std::uint64_t>(p); }
inline std::uint16_t read_be16(const std::uint8_t* p) { return read_be<std::uint16_t>(p); }
inline std::uint32_t read_be32(const std::uint8_t* p) { return read_be<std::uint32_t>(p); }
inline std::uint64_t read_be64(const std::uint8_t* p) { return read_be<std::uint64_t>(p); }

inline void store_le16(std::uint8_t* p, std::uint16_t v) { store_le(p, v); }
inline void store_le32(std::uint8_t* p, std::uint32_t v) { store_le(p, v); }
inline void store_le64(std::uint8_t* p, std::uint64_t v) { store_le(p, v); }
inline void store_be16(std::uint8_t* p, std::uint16_t v) { store_be(p, v); }
inline void store_be32(std::uint8_t* p, std::uint32_t v) { store_be(p, v); }
inline void store_be64(std::uint8_t* p, std::uint64_t v) { store_be(p, v); }

// At the end of a growing byte container (std::vector<std::uint8_t>, std::string).
template <class Bytes>
void append_le16(Bytes& out, std::uint16_t v) {
  std::uint8_t b[2];
  store_le16(b, v);
  out.insert(out.end(), b, b + sizeof b);
}
template <class Bytes>
void append_le32(Bytes& out, std::uint32_t v) {
  std::uint8_t b[4];
  store_le32(b, v);
  out.insert(out.end(), b, b + sizeof b);
}
template <class Bytes>
void append_le64(Bytes& out, std::uint64_t v) {
  std::uint8_t b[8];
  store_le64(b, v);
  out.insert(out.end(), b, b + sizeof b);
}

}  // namespace common
