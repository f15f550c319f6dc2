/*
 * Turns per-name sets of message numbers into bit vectors and back into text runs. A name maps to
 * an index and the index to a vector that grows on demand; test and set take only the index, so
 * index_for or index_of has to come first. load parses each text in two passes, one to size the
 * vector and one to set bits, while save walks the bits and joins neighbours into runs.
 */
#include "runner/core/read_flags.h"

#include "runner/core/number_scan.h"
#include "runner/core/xml.h"

#include <algorithm>
#include <string>

namespace vespra {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digit run at text[i] and moves i behind it; limited to the
// highest flaggable number.
std::int32_t read_flag_number(std::string_view text, std::size_t& i) {
  const char* start = text.data() + i;
  scanned_number r = scan_digits(start, text.data() + text.size(), 10);
  i += static_cast<std::size_t>(r.stop - start);
  // A larger number counts as 9999, which keeps the vector in parse_flag_text at 9999 / 8 + 1 =
  // 1250 bytes or less.
  return std::min(r.value, max_flagged_message);
}

// The bits a flag text names, in a vector sized for its largest number.
std::unique_ptr<byte_buffer> parse_flag_text(std::string_view text) {
  // The first pass only looks for the largest number, so the second can set bits without checking
  // the size. Both ends of a range are seen here as separate numbers.
  std::int32_t largest = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (is_digit(text[i]))
      largest = std::max(largest, read_flag_number(text, i));
    else
      ++i;
  }
  auto bits = std::make_unique<byte_buffer>();
  // For 12 this is 12 / 8 + 1 = 2 bytes; a text without digits still gets one byte.
  bits->resize(static_cast<std::uint32_t>(largest / 8 + 1));

  for (std::size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::int32_t lo = read_flag_number(text, i);
    std::int32_t hi = lo;
    // The dash makes a range only with a digit right behind it: "3-7" sets 3 to 7, but "3- 7" sets
    // just 3 and 7.
    if (i + 1 < text.size() && text[i] == '-' && is_digit(text[i + 1])) {
      ++i;
      hi = read_flag_number(text, i);
    }
    // Low bits come first: 12 is bit 4 of byte 1. A range that runs downwards sets nothing.
    for (std::int32_t n = lo; n <= hi; ++n) (*bits)[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
  }
  return bits;
}

void append_run(std::string& text, std::int32_t first, std::int32_t last) {
  if (!text.empty()) text += ',';
  text += std::to_string(first);
  if (last > first) {
    text += '-';
    text += std::to_string(last);
  }
}

}  // namespace

// The counter is kept, so an index handed out earlier can't come to mean another file.
void read_flag_store::clear() {
  indexes_.clear();
  flags_.clear();
}

std::int32_t read_flag_store::index_of(const shared_string& name) const {
  auto it = indexes_.find(name);
  return it == indexes_.end() ? -1 : it->second;
}

std::int32_t read_flag_store::index_for(const shared_string& name) {
  auto [it, added] = indexes_.try_emplace(name, next_index_);
  if (added) ++next_index_;
  return it->second;
}

const byte_buffer* read_flag_store::flags_of(std::int32_t index) const {
  auto it = flags_.find(index);
  return it == flags_.end() ? nullptr : it->second.get();
}

void read_flag_store::reserve(std::int32_t index, std::int32_t count) {
  if (index < 0 || count > max_flagged_message + 1) return;
  auto& bits = flags_[index];
  if (!bits) bits = std::make_unique<byte_buffer>();
  // Rounds up to whole bytes: 9 bits need (9 + 7) / 8 = 2. The vector only grows here.
  std::uint32_t bytes = static_cast<std::uint32_t>((std::max(count, 0) + 7) / 8);
  if (bits->size() < bytes) bits->resize(bytes);
}

bool read_flag_store::test(std::int32_t index, std::int32_t number) const {
  if (index < 0 || number < 0 || number > max_flagged_message) return false;
  const byte_buffer* bits = flags_of(index);
  if (!bits || static_cast<std::uint32_t>(number / 8) >= bits->size()) return false;
  return ((*bits)[number / 8] >> (number % 8)) & 1;
}

bool read_flag_store::set(std::int32_t index, std::int32_t number, bool value) {
  if (index < 0 || number < 0 || number > max_flagged_message) return false;
  auto& bits = flags_[index];
  if (!bits) bits = std::make_unique<byte_buffer>();
  std::uint32_t byte = static_cast<std::uint32_t>(number / 8);
  if (byte >= bits->size()) bits->resize(byte + 1);
  std::uint8_t mask = static_cast<std::uint8_t>(1u << (number % 8));
  bool old = ((*bits)[byte] & mask) != 0;
  if (value)
    (*bits)[byte] |= mask;
  else
    (*bits)[byte] &= static_cast<std::uint8_t>(~mask);
  return old;
}

bool read_flag_store::save(xml& document) const {
  document.clear();
  document.kind = read_flag_kind;
  document.version = "1.0";
  // A name without a vector is written with an empty text, so load gives it an index again.
  for (const auto& [name, index] : indexes_) {
    std::string text;
    if (const byte_buffer* bits = flags_of(index)) {
      std::int32_t total = static_cast<std::int32_t>(bits->size()) * 8;
      std::int32_t first = -1;
      // One step past the end, which reads as a clear bit, closes the last run.
      for (std::int32_t n = 0; n <= total; ++n) {
        // The test of n comes first because n == total lies behind the vector.
        bool on = n < total && (((*bits)[n / 8] >> (n % 8)) & 1);
        if (on && first < 0) first = n;
        if (!on && first >= 0) {
          append_run(text, first, n - 1);
          first = -1;
        }
      }
    }
    document.values[name] = script_value::from_string(shared_string(std::move(text)));
  }
  return true;
}

// Names get fresh indexes after the clear, so callers must look up again those they held before.
bool read_flag_store::load(const xml& document) {
  if (document.kind.view() != read_flag_kind) return false;
  clear();
  for (const auto& [name, value] : document.values) {
    auto bits = parse_flag_text(value.to_string().view());
    flags_[index_for(name)] = std::move(bits);
  }
  return true;
}

}  // namespace vespra
