// The runner's value type, its colour word and the plain geometry records.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>

namespace vespra {

// Three signed 10-bit channels in one word: red bits 20-29, green 10-19, blue 0-9.
class packed_colour {
 public:
  constexpr packed_colour() = default;
  packed_colour(std::int32_t red, std::int32_t green, std::int32_t blue);
  static constexpr packed_colour from_word(std::int32_t word) {
    packed_colour c;
    c.word_ = word & 0x3FFFFFFF;
    return c;
  }

  std::int32_t word() const { return word_; }
  std::int32_t red() const { return channel(20); }
  std::int32_t green() const { return channel(10); }
  std::int32_t blue() const { return channel(0); }

  packed_colour difference(packed_colour other) const;
  // Channels below 0 become 0 and above 255 become 255.
  packed_colour clamp_to_display() const;

  friend bool operator==(packed_colour a, packed_colour b) { return a.word_ == b.word_; }

 private:
  std::int32_t channel(int shift) const { return (((word_ >> shift) - 512) & 0x3FF) - 512; }
  std::int32_t word_ = 0;
};

// Geometry sums run in 64 bits and are stored clamped to the 32-bit range, so
// no coordinate from a script or a file can wrap.
constexpr std::int32_t clamp_to_int32(std::int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v));
}

struct point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  point& offset(std::int64_t dx, std::int64_t dy) {
    x = clamp_to_int32(x + dx);
    y = clamp_to_int32(y + dy);
    return *this;
  }
  friend point operator-(point a, point b) { return a.offset(-std::int64_t{b.x}, -std::int64_t{b.y}); }
  friend bool operator==(const point&, const point&) = default;
};

// A rectangle whose width or height is 0 or less is empty.
struct rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  std::int64_t right() const { return std::int64_t{x} + width; }
  std::int64_t bottom() const { return std::int64_t{y} + height; }

  rect offset(std::int64_t dx, std::int64_t dy) const {
    return {clamp_to_int32(x + dx), clamp_to_int32(y + dy), width, height};
  }
  friend rect operator-(const rect& r, point p) { return r.offset(-std::int64_t{p.x}, -std::int64_t{p.y}); }
  // this := this and other in common; {0, 0, 0, 0} when either is empty or they do not meet.
  rect& intersect(const rect& other);
  // The bounding box of both; an empty side counts for nothing.
  rect& unite(const rect& other);

  friend bool operator==(const rect&, const rect&) = default;
};

enum value_kind : std::int32_t {
  kind_empty = 0,
  kind_integer = 1,
  kind_boolean = 2,
  kind_colour = 3,
  kind_string = 4,
};

class script_value {
 public:
  script_value() = default;

  static script_value empty() { return {}; }
  static script_value from_integer(std::int32_t n) { return script_value(kind_integer, n, {}); }
  static script_value from_boolean(bool b) { return script_value(kind_boolean, b ? 1 : 0, {}); }
  static script_value from_colour(packed_colour c) { return script_value(kind_colour, c.word(), {}); }
  static script_value from_string(shared_string s) { return script_value(kind_string, 0, std::move(s)); }

  value_kind kind() const { return kind_; }
  std::int32_t number() const { return number_; }
  const shared_string& text() const { return text_; }

  script_value& assign_value(const script_value& other) { return *this = other; }

  std::int32_t to_integer() const;
  bool to_boolean() const;
  std::int32_t to_colour() const;
  shared_string to_string() const;

  // -1, 0 or 1, in the kind the two operands resolve to.
  int compare(const script_value& other) const;
  script_value& add_values(const script_value& other);
  script_value& subtract_values(const script_value& other);

  friend bool operator==(const script_value& a, const script_value& b) {
    return a.kind_ == b.kind_ && a.number_ == b.number_ && a.text_ == b.text_;
  }

 private:
  script_value(value_kind k, std::int32_t n, shared_string t) : kind_(k), number_(n), text_(std::move(t)) {}

  value_kind kind_ = kind_empty;
  std::int32_t number_ = 0;
  shared_string text_;
};

// The kind's name in save documents: "nul", "integer", "boolean", "color", "string".
const char* kind_name(value_kind kind);

// Reads one literal (decimal integer, quoted string, RGB(r,g,b), TRUE, FALSE,
// NUL) at *cursor and moves the cursor behind it. The text ends at end, or at
// a NUL when end is null.
script_value parse_value(const char** cursor, const char* end = nullptr);
script_value parse_value(const shared_string& text);

// The value every failed lookup refers to; never changed.
extern const script_value empty_value;

}  // namespace vespra
