/*
 * Works on byte strings in which a character may take two bytes, and adds formatting, quoting and
 * conversion from UTF-8. Functions that look at characters walk from the front and step over
 * pairs, so that a second byte is not folded, escaped or matched as a character of its own.
 * substring, compare and concat treat the text as plain bytes. unquote_string undoes the escapes
 * that quote_string writes.
 */
#include "runner/core/shared_string.h"

#include "platform/text.h"
#include "runner/core/number_scan.h"
#include "runner/core/text_walk.h"
#include "runner/core/tumult_exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace vespra {

// Positions count bytes, so a cut can split a pair. Comparing len with the rest avoids adding pos
// and len, which could overflow 32 bits.
shared_string shared_string::substring(std::uint32_t pos, std::uint32_t len) const {
  if (pos >= s_.size()) return {};
  std::size_t rest = s_.size() - pos;
  return shared_string(s_.substr(pos, len < rest ? len : rest));
}

int shared_string::compare(const shared_string& other) const {
  int c = s_.compare(other.s_);  // char_traits<char> orders bytes as unsigned
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

shared_string& shared_string::append(std::string_view other) {
  s_.append(other);
  return *this;
}

shared_string shared_string::concat(const shared_string& other) const {
  std::string r;
  r.reserve(s_.size() + other.s_.size());
  r.append(s_).append(other.s_);
  return shared_string(std::move(r));
}

// Second bytes are compared unfolded, since folding could make two different characters equal.
// Pairs are tracked in a alone.
int compare_nocase(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  bool trail = false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (trail) {
      trail = false;
    } else {
      trail = starts_pair(a, i);
      ca = fold_lower(ca);
      cb = fold_lower(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter text is the smaller: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The byte's value alone does not tell, because the same value can also stand for itself or start
// a pair. So the walk begins at the front, and it overshoots index only when a pair started one
// byte before it.
bool is_trail_byte(std::string_view text, std::uint32_t index) {
  if (index >= text.size()) return false;
  std::size_t i = 0;
  while (i < index) i += starts_pair(text, i) ? 2 : 1;
  return i > index;
}

namespace {

template <class Fold>
shared_string map_case(std::string_view text, Fold fold) {
  std::string r(text);
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (starts_pair(r, i)) {
      // Together with the loop's own step this passes both bytes of the pair unchanged.
      ++i;
      continue;
    }
    r[i] = static_cast<char>(fold(static_cast<unsigned char>(r[i])));
  }
  return shared_string(std::move(r));
}

}  // namespace

shared_string to_upper(std::string_view text) { return map_case(text, fold_upper); }
shared_string to_lower(std::string_view text) { return map_case(text, fold_lower); }

shared_string format_string(const char* format, ...) {
  std::vector<char> buf(65);
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second run needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  // n leaves out the terminator: 64 characters just fit into the 65 bytes, while 65 need a second
  // run with 66.
  if (n >= static_cast<int>(buf.size())) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    n = std::vsnprintf(buf.data(), buf.size(), format, again);
  }
  va_end(again);
  // A formatting error, reported as a negative number, gives the same empty string as an empty
  // result.
  if (n <= 0) return {};
  return shared_string(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

shared_string quote_string(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(text.size() + 2);
  r.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Pairs are copied whole, because a second byte can have the value of a backslash and must not
    // be doubled.
    if (starts_pair(text, i)) {
      r.push_back(static_cast<char>(c));
      r.push_back(text[++i]);
      continue;
    }
    switch (c) {
      case '\t':
        r += "\\t";
        continue;
      case '\n':
        r += "\\n";
        continue;
      case '\r':
        r += "\\r";
        continue;
      case '"':
        r += "\\\"";
        continue;
      case '\\':
        r += "\\\\";
        continue;
      default:
        break;
    }
    // A lead byte without its trail would swallow the closing quote.
    if (c < 0x20 || is_lead_byte(c)) {
      // Two digits are written even for small values, so byte 7 becomes \x07 and a hex digit after
      // it is not drawn into the escape.
      r += "\\x";
      r.push_back(hex[c >> 4]);
      r.push_back(hex[c & 15]);
    } else {
      r.push_back(static_cast<char>(c));
    }
  }
  r.push_back('"');
  return shared_string(std::move(r));
}

shared_string unquote_string(const char** cursor, const char* end) {
  const char* p = *cursor;
  auto at_end = [&](const char* q) { return end ? q >= end : *q == '\0'; };
  // Without an opening quote the cursor stays where it is.
  if (at_end(p) || (*p != '"' && *p != '\'')) return {};
  const char quote = *p++;
  std::string r;
  while (!at_end(p) && *p != '\0') {
    unsigned char c = static_cast<unsigned char>(*p);
    // The byte after a lead byte is taken along unseen, so one that looks like a backslash or
    // quote neither starts an escape nor ends the string.
    if (is_lead_byte(c)) {
      r.push_back(*p++);
      if (!at_end(p) && *p != '\0') r.push_back(*p++);
      continue;
    }
    if (c == '\\') {
      ++p;
      // A backslash at the very end of the text is dropped.
      if (at_end(p) || *p == '\0') break;
      char e = *p++;
      switch (e) {
        case 'n':
          r.push_back('\n');
          break;
        case 'r':
          r.push_back('\r');
          break;
        case 't':
          r.push_back('\t');
          break;
        case 'x': {
          // Two digits at most, so \x414 is the letter A followed by the digit 4.
          scanned_number n = scan_digits(p, end, 16, 2);
          p = n.stop;
          r.push_back(static_cast<char>(n.value));
          break;
        }
        // Other characters stand for themselves, which covers escaped quotes and backslashes.
        default:
          r.push_back(e);
          break;
      }
      continue;
    }
    ++p;
    // Only the quote that opened the string closes it, so a double quote may stand inside single
    // quotes. If none follows, everything up to the end is returned.
    if (c == static_cast<unsigned char>(quote)) {
      *cursor = p;
      return shared_string(std::move(r));
    }
    r.push_back(static_cast<char>(c));
  }
  *cursor = p;
  return shared_string(std::move(r));
}

shared_string cp932_text(std::string_view utf8) {
  std::optional<std::string> bytes = platform::utf8_to_cp932(utf8);
  // Throws when the conversion gives no result, so a caller never has to test for one.
  if (!bytes) throw tumult_exception(error_bad_format);
  return shared_string(std::move(*bytes));
}

int find_string(std::string_view text, std::string_view pattern, int start) {
  // An empty pattern is found at 0, whatever start says.
  if (pattern.empty()) return 0;
  std::size_t pos = start < 0 ? 0 : static_cast<std::size_t>(start);
  if (pos > text.size()) return -1;
  while (pos + pattern.size() <= text.size()) {
    if (std::memcmp(text.data() + pos, pattern.data(), pattern.size()) == 0) return static_cast<int>(pos);
    // Moving by whole characters keeps a match from beginning on a second byte, provided start
    // itself lies on a character boundary.
    pos += starts_pair(text, pos) ? 2 : 1;
  }
  return -1;
}

}  // namespace vespra
