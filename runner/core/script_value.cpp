/*
 * Converts, compares and combines values that carry a kind, and parses them from text. A binary
 * operation first resolves the two kinds to one with compare_kind, add_kind or subtract_kind, then
 * converts both operands to that kind. Strings are read only when a number, boolean or colour is
 * asked of them. Colour arithmetic works per channel and saturates, integer arithmetic wraps, and
 * the rectangle functions at the end compute in 64 bits.
 */
#include "runner/core/script_value.h"

#include "runner/core/number_scan.h"

#include <algorithm>

namespace vespra {
namespace {

std::int32_t clamp_channel(std::int64_t c) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(c, -512, 511)); }

// The sign is 1 to add and -1 to subtract. A channel sticks at its limit instead of spilling into
// its neighbour: 500 + 100 gives 511.
packed_colour add_colours(packed_colour a, packed_colour b, int sign) {
  return packed_colour(clamp_channel(std::int64_t{a.red()} + sign * b.red()),
                       clamp_channel(std::int64_t{a.green()} + sign * b.green()),
                       clamp_channel(std::int64_t{a.blue()} + sign * b.blue()));
}

bool is_number_kind(value_kind k) { return k == kind_integer || k == kind_boolean; }

// A number on either side wins, even over a string, so integer 5 equals the string "5". Two
// booleans compare as integers, and two empty values stay empty, which compare reports as 0.
value_kind compare_kind(value_kind a, value_kind b) {
  if (a == b) return a == kind_boolean ? kind_integer : a;
  if (is_number_kind(a) || is_number_kind(b)) return kind_integer;
  if (a == kind_colour || b == kind_colour) return kind_colour;
  return kind_string;
}

// Here a string wins over a number, unlike in compare_kind: 1 plus "2" gives "12". Two booleans
// add as integers, so TRUE plus TRUE is 2.
value_kind add_kind(value_kind a, value_kind b) {
  if (a == b) return a == kind_boolean ? kind_integer : a;
  if (a == kind_string || b == kind_string) return kind_string;
  if (is_number_kind(a) || is_number_kind(b)) return kind_integer;
  return kind_colour;
}

// The result is never a string: "5" minus "3" gives the integer 2. Pairs of different kinds
// without a number, such as a colour and a string, are taken as colours.
value_kind subtract_kind(value_kind a, value_kind b) {
  if (a == b) return (a == kind_boolean || a == kind_string) ? kind_integer : a;
  if (is_number_kind(a) || is_number_kind(b)) return kind_integer;
  return kind_colour;
}

// With a non-null end a NUL byte does not count as the end here, which is why parse_value tests
// for it as well.
bool at_end(const char* p, const char* end) { return end ? p >= end : *p == '\0'; }

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

const script_value empty_value{};

packed_colour::packed_colour(std::int32_t red, std::int32_t green, std::int32_t blue) {
  // Clamping has to come before the masks: 512 & 0x3FF would be read back as -512. A negative
  // channel survives the mask, as -48 is stored as 976 and channel() turns that into -48 again.
  red = std::clamp(red, -512, 511);
  green = std::clamp(green, -512, 511);
  blue = std::clamp(blue, -512, 511);
  word_ = ((red & 0x3FF) << 20) | ((green & 0x3FF) << 10) | (blue & 0x3FF);
}

packed_colour packed_colour::difference(packed_colour other) const { return add_colours(*this, other, -1); }

packed_colour packed_colour::clamp_to_display() const {
  return packed_colour(std::clamp(red(), 0, 255), std::clamp(green(), 0, 255), std::clamp(blue(), 0, 255));
}

const char* kind_name(value_kind kind) {
  switch (kind) {
    case kind_integer:
      return "integer";
    case kind_boolean:
      return "boolean";
    case kind_colour:
      return "color";
    case kind_string:
      return "string";
    default:
      return "nul";
  }
}

std::int32_t script_value::to_integer() const {
  switch (kind_) {
    case kind_empty:
      return 0;
    case kind_string:
      // The text is scanned as a number directly, so the words TRUE and FALSE get no special
      // treatment here, while to_boolean knows them through parse_value.
      return scan_number(text_.data(), text_.data() + text_.length(), 0).value;
    default:
      return number_;
  }
}

bool script_value::to_boolean() const {
  switch (kind_) {
    case kind_empty:
      return false;
    case kind_string:
      // The text counts as a literal: "TRUE" and "12" are true, while "0" and an unknown word,
      // which parses to an empty value, are false.
      return parse_value(text_).number() != 0;
    default:
      return number_ != 0;
  }
}

std::int32_t script_value::to_colour() const {
  switch (kind_) {
    case kind_empty:
      return 0;
    case kind_string:
      return parse_value(text_).number();
    default:
      // A number is used as the colour word itself, so integer 255 means blue 255.
      return number_;
  }
}

shared_string script_value::to_string() const {
  switch (kind_) {
    case kind_integer:
      return format_string("%d", number_);
    case kind_boolean:
      return shared_string(number_ ? "TRUE" : "FALSE");
    case kind_colour: {
      packed_colour c = packed_colour::from_word(number_);
      // This is the form that parse_value reads back.
      return format_string("RGB(%d,%d,%d)", c.red(), c.green(), c.blue());
    }
    case kind_string:
      return text_;
    default:
      return {};
  }
}

int script_value::compare(const script_value& other) const {
  // Compares instead of subtracting, because the difference of two distant integers can overflow.
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  switch (compare_kind(kind_, other.kind_)) {
    case kind_integer:
      return sign(to_integer(), other.to_integer());
    case kind_colour:
      // Packed words are compared, so red weighs most, and a negative channel ranks above a
      // positive one because its stored bits are larger.
      return sign(to_colour(), other.to_colour());
    case kind_string:
      return to_string().compare(other.to_string());
    default:
      return 0;
  }
}

script_value& script_value::add_values(const script_value& other) {
  switch (add_kind(kind_, other.kind_)) {
    // The sum is made unsigned so that an overflow wraps instead of being undefined: 2147483647 +
    // 1 gives -2147483648.
    case kind_integer:
      *this = from_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(to_integer()) +
                                                     static_cast<std::uint32_t>(other.to_integer())));
      break;
    case kind_colour:
      *this = from_colour(
          add_colours(packed_colour::from_word(to_colour()), packed_colour::from_word(other.to_colour()), 1));
      break;
    case kind_string:
      *this = from_string(to_string().concat(other.to_string()));
      break;
    // Two empty values end up here and the left one stays as it is.
    default:
      break;
  }
  return *this;
}

script_value& script_value::subtract_values(const script_value& other) {
  switch (subtract_kind(kind_, other.kind_)) {
    case kind_integer:
      *this = from_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(to_integer()) -
                                                     static_cast<std::uint32_t>(other.to_integer())));
      break;
    case kind_colour:
      *this = from_colour(
          add_colours(packed_colour::from_word(to_colour()), packed_colour::from_word(other.to_colour()), -1));
      break;
    default:
      break;
  }
  return *this;
}

script_value parse_value(const char** cursor, const char* end) {
  const char* p = *cursor;
  while (!at_end(p, end) && *p != '\0' && static_cast<unsigned char>(*p) <= 0x20) ++p;
  *cursor = p;
  if (at_end(p, end) || *p == '\0') return {};
  unsigned char c = static_cast<unsigned char>(*p);
  if ((c >= '0' && c <= '9') || c == '-') {
    scanned_number n = scan_number(p, end, 10);
    if (!n.ok) return script_value::from_integer(0);
    *cursor = n.stop;
    return script_value::from_integer(n.value);
  }
  if (c == '"' || c == '\'') return script_value::from_string(unquote_string(cursor, end));
  const char* word = p;
  while (!at_end(p, end) && is_ascii_letter(static_cast<unsigned char>(*p))) ++p;
  // No literal starts with this byte; stepping over it keeps a caller that reads in a loop moving.
  if (p == word) {
    *cursor = p + 1;
    return {};
  }
  *cursor = p;
  std::string_view w(word, static_cast<std::size_t>(p - word));
  if (compare_nocase(w, "RGB") == 0) {
    // "(%d,%d,%d)": channels not read stay 0, and the cursor moves only
    // when the whole list was read.
    std::int32_t ch[3] = {0, 0, 0};
    // q runs ahead while the cursor waits behind the word: "RGB(1,2" gives the colour 1,2,0 and
    // leaves the cursor at the parenthesis.
    const char* q = p;
    bool whole = false;
    if (!at_end(q, end) && *q == '(') {
      ++q;
      for (int i = 0; i < 3; ++i) {
        scanned_number n = scan_number(q, end, 10);
        if (!n.ok) break;
        ch[i] = n.value;
        q = n.stop;
        // The separator must follow its number directly; a space before the comma ends the list.
        char sep = i < 2 ? ',' : ')';
        if (at_end(q, end) || *q != sep) break;
        ++q;
        if (i == 2) whole = true;
      }
    }
    if (whole) *cursor = q;
    // The constructor limits the channels, so a red of 600 becomes 511.
    return script_value::from_colour(packed_colour(ch[0], ch[1], ch[2]));
  }
  if (compare_nocase(w, "TRUE") == 0) return script_value::from_boolean(true);
  if (compare_nocase(w, "FALSE") == 0) return script_value::from_boolean(false);
  // An unknown word, NUL among them, is consumed and gives the empty value.
  return {};
}

// Only the first literal counts; whatever follows it in the text is ignored.
script_value parse_value(const shared_string& text) {
  const char* p = text.data();
  return parse_value(&p, text.data() + text.length());
}

// Rectangles that merely touch have nothing in common: with x 0, width 10 and x 10, both r and
// left are 10, and the result is all zero.
rect& rect::intersect(const rect& other) {
  const std::int64_t left = std::max(x, other.x), top = std::max(y, other.y);
  const std::int64_t r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
  if (empty() || other.empty() || r <= left || b <= top) return *this = rect{};
  // Each side is at most the narrower rectangle's, so it fits.
  return *this = rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(r - left), static_cast<std::int32_t>(b - top)};
}

rect& rect::unite(const rect& other) {
  if (other.empty()) return *this;
  if (empty()) return *this = other;
  const std::int32_t left = std::min(x, other.x), top = std::min(y, other.y);
  // The box can be wider than 32 bits allow, for instance from -2147483648 to 2147483647; its
  // width is then cut to 2147483647.
  const std::int64_t r = std::max(right(), other.right()), b = std::max(bottom(), other.bottom());
  return *this = rect{left, top, clamp_to_int32(r - left), clamp_to_int32(b - top)};
}

}  // namespace vespra
