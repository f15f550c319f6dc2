// The runner's one number scanner. Every number read from a text (literals,
// colours, escapes, ids) goes through it, so that an overflowing number
// saturates at the 32-bit range instead of wrapping or being undefined.
#pragma once

#include <cstdint>

namespace vespra {

struct scanned_number {
  std::int32_t value = 0;
  const char* stop = nullptr;  // first byte not taken; the start when nothing was read
  bool ok = false;             // at least one digit was read
};

// Reads like a 32-bit strtol over [p, end): leading white space, a sign, and
// for base 0 a "0x" prefix (hexadecimal) or a leading 0 (octal); base 10 and
// 16 as given. Saturates at INT32_MIN / INT32_MAX. end null: the text ends at NUL.
scanned_number scan_number(const char* p, const char* end, int base);

// Only the digits of the base (no blanks, sign or prefix), at most max_digits
// of them (0: no limit); saturates at INT32_MAX.
scanned_number scan_digits(const char* p, const char* end, int base, int max_digits = 0);

}  // namespace vespra
