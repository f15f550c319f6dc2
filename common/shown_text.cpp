/*
 * Rewrites text so that control characters and broken bytes come out as visible \xNN escapes.
 * shown_text walks its input with take_utf8, which shortens the view only on success, so the bytes
 * of a character are found by comparing the view before and after. shown_lines cuts at line feeds
 * and sends each piece through shown_text, while shown_control_bytes decodes nothing and tests
 * byte by byte.
 */
#include "common/shown_text.h"

namespace common {

namespace {

bool is_control_byte(unsigned char b) { return b < 0x20 || b == 0x7F; }

void put_escape(std::string& out, unsigned char b) {
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[b >> 4];
  out += hex[b & 0x0F];
}

}  // namespace

std::optional<std::uint32_t> take_utf8(std::string_view& s) {
  if (s.empty()) return std::nullopt;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  if (c < 0x80) {
    s.remove_prefix(1);
    return c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // 0x80-0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5
    // up would pass U+10FFFF.
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, below the
  // 0x800 that three bytes need.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  s.remove_prefix(len);
  return cp;
}

std::string shown_text(std::string_view text) {
  // Printable ASCII, the common case, goes through as it is.
  std::size_t plain = 0;
  while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
  std::string out(text.substr(0, plain));
  text.remove_prefix(plain);
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    const std::string_view before = text;
    const auto cp = take_utf8(text);
    if (!cp) {
      // Not UTF-8: this byte alone, and the walk goes on at the next.
      put_escape(out, static_cast<unsigned char>(before[0]));
      text = before.substr(1);
    } else if (*cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) {
      // Every byte of the character is escaped, so U+0085 (C2 85) shows as \xc2\x85.
      for (char c : before.substr(0, before.size() - text.size())) put_escape(out, static_cast<unsigned char>(c));
    } else {
      out.append(before.data(), before.size() - text.size());
    }
  }
  return out;
}

std::string shown_lines(std::string_view text) {
  std::string shown;
  std::string line;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find('\n', from);
    line.clear();
    for (char c : text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from))
      if (c != '\r') line += c;
    shown += shown_text(line);
    // The piece after the last break is handled before returning, so "a\n" keeps its break and
    // gains no other.
    if (at == std::string_view::npos) return shown;
    shown += '\n';
    from = at + 1;
  }
}

std::string shown_control_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_control_byte(static_cast<unsigned char>(c)))
      put_escape(out, static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

}  // namespace common
