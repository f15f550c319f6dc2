// Bytes as lower-case hex, for golden headers written as one string.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace common_tests {

inline std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

}  // namespace common_tests
