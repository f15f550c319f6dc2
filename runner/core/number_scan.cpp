/*
 * Turns the digits of a byte range, or of NUL-terminated text when end is null, into a 32-bit
 * value and the place where reading stopped. Both scanners gather digits in a 64-bit accumulator
 * that stops growing once it is past the 32-bit limit, while the pointer still moves on over
 * further digits; the value is clamped at the end.
 */
#include "runner/core/number_scan.h"

#include <cstdint>

namespace vespra {
namespace {

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool at_end(const char* p, const char* end) { return end ? p >= end : *p == '\0'; }

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

scanned_number scan_digits(const char* p, const char* end, int base, int max_digits) {
  scanned_number r;
  r.stop = p;
  std::int64_t v = 0;
  int n = 0;
  while (!at_end(p, end) && (max_digits == 0 || n < max_digits)) {
    int d = digit_value(static_cast<unsigned char>(*p));
    if (d >= base) break;
    if (v <= INT32_MAX) v = v * base + d;  // stays well inside 64 bits
    ++p;
    ++n;
  }
  if (n == 0) return r;
  r.ok = true;
  r.stop = p;
  r.value = v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
  return r;
}

scanned_number scan_number(const char* start, const char* end, int base) {
  scanned_number r;
  r.stop = start;
  const char* p = start;
  while (!at_end(p, end) && is_space(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (!at_end(p, end) && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // A digit must follow the "0x". For "0xg" the prefix is not taken, so the scan reads the single
  // digit 0 and stops at the "x".
  auto hex_prefix = [&] {
    return !at_end(p, end) && p[0] == '0' && !at_end(p + 1, end) && (p[1] == 'x' || p[1] == 'X') &&
           !at_end(p + 2, end) && digit_value(static_cast<unsigned char>(p[2])) < 16;
  };
  if (base == 0) {
    if (hex_prefix()) {
      base = 16;
      p += 2;
    } else if (!at_end(p, end) && *p == '0') {
      // The 0 is not skipped here: it counts as a digit, so a lone "0" still succeeds.
      base = 8;
    } else {
      base = 10;
    }
  } else if (base == 16 && hex_prefix()) {
    p += 2;
  }
  std::int64_t v = 0;
  const char* digits = p;
  while (!at_end(p, end)) {
    int d = digit_value(static_cast<unsigned char>(*p));
    if (d >= base) break;
    if (v <= std::int64_t{INT32_MAX} + 1) v = v * base + d;
    ++p;
  }
  // Without a digit, stop stays at the very start, before any blanks and sign passed over.
  if (p == digits) return r;
  r.ok = true;
  r.stop = p;
  if (negative) {
    v = -v;
    r.value = v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
  } else {
    r.value = v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
  }
  return r;
}

}  // namespace vespra
