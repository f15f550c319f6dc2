// The runner's one text type and the text helpers that every runner part uses.
// Texts are CP932 bytes. The model is length-based and binary-safe: a text may
// hold any byte, NUL included, and copying, appending, comparing and quoting
// keep every byte. Only the literal readers (unquote_string, parse_value) stop
// at a NUL, since it ends the text they scan.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vespra {

// Lead bytes of a double-byte character as the runner counts them.
constexpr bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

class shared_string {
 public:
  shared_string() = default;
  shared_string(const char* text) : s_(text ? text : "") {}  // NOLINT: implicit on purpose
  shared_string(std::string_view text) : s_(text) {}         // NOLINT
  shared_string(std::string text) : s_(std::move(text)) {}   // NOLINT

  static shared_string from_c_string(const char* text) { return shared_string(text); }

  std::uint32_t length() const { return static_cast<std::uint32_t>(s_.size()); }
  bool empty() const { return s_.empty(); }
  const char* c_str() const { return s_.c_str(); }
  const char* data() const { return s_.data(); }
  std::string_view view() const { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT: texts pass to every helper
  const std::string& str() const { return s_; }
  unsigned char operator[](std::uint32_t i) const { return static_cast<unsigned char>(s_[i]); }

  // Characters that may be changed in place (length() of them, then a NUL).
  char* writable_text() { return s_.data(); }
  void reserve(std::uint32_t n) { s_.reserve(n); }
  void release() { std::string().swap(s_); }

  // pos is clamped to the length; len to what remains (so npos reaches the end).
  shared_string substring(std::uint32_t pos, std::uint32_t len = UINT32_MAX) const;
  // -1, 0 or 1 in unsigned byte order; a text sorts before a longer one it begins.
  int compare(const shared_string& other) const;
  // Safe when other is this text (it then doubles).
  shared_string& append(std::string_view other);
  shared_string& append_char(char c) {
    s_.push_back(c);
    return *this;
  }
  shared_string concat(const shared_string& other) const;

  friend bool operator==(const shared_string& a, const shared_string& b) { return a.s_ == b.s_; }
  friend std::strong_ordering operator<=>(const shared_string& a, const shared_string& b) { return a.compare(b) <=> 0; }

 private:
  std::string s_;
};

// Equality without regard to ASCII case; a trail byte is never folded.
// -1, 0 or 1 by the first differing (folded) byte.
int compare_nocase(std::string_view a, std::string_view b);
// Whether the byte at index is the trail byte of a double-byte character.
bool is_trail_byte(std::string_view text, std::uint32_t index);
shared_string to_upper(std::string_view text);
shared_string to_lower(std::string_view text);

// printf into a new text; a formatting error gives the empty text.
shared_string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double-quoted literal with \t \n \r \" \\ and \xNN escapes.
shared_string quote_string(std::string_view text);
inline shared_string quote_text(const shared_string& text) { return quote_string(text.view()); }

// Reads a single- or double-quoted literal at *cursor and moves the cursor
// behind it. The text ends at end (or at a NUL when end is null). A cursor on
// any other byte gives the empty text and does not move.
shared_string unquote_string(const char** cursor, const char* end = nullptr);

// A literal of our own source (UTF-8) as the CP932 text the runner works on.
// Meant to be converted once, into a static; a text with no CP932 form throws.
shared_string cp932_text(std::string_view utf8);

// Offset of the first occurrence of pattern that begins on a character
// boundary at or after start (a negative start counts as 0); -1 when none.
int find_string(std::string_view text, std::string_view pattern, int start = 0);

}  // namespace vespra
