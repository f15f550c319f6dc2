#include "platform/boxes.h"

namespace platform {

std::vector<file_filter> parse_filter_text(std::string_view bytes) {
  std::vector<file_filter> out;
  std::size_t pos = 0;
  auto next = [&](std::string& s) {
    // A field runs to its NUL or to the end of the given bytes (the rest counts as NUL).
    std::size_t end = bytes.find('\0', pos);
    if (end == std::string_view::npos) end = bytes.size();
    s.assign(bytes.substr(pos, end - pos));
    pos = end + 1;
  };
  while (pos < bytes.size()) {
    file_filter f;
    next(f.description);
    if (f.description.empty()) break;  // the list's closing NUL
    if (pos > bytes.size()) break;
    next(f.pattern);
    if (f.pattern.empty()) break;
    // "*.*" would hide names without a dot; every file is "*".
    std::string p;
    std::size_t start = 0;
    while (start <= f.pattern.size()) {
      std::size_t semi = f.pattern.find(';', start);
      if (semi == std::string::npos) semi = f.pattern.size();
      std::string one = f.pattern.substr(start, semi - start);
      if (one == "*.*") one = "*";
      if (!p.empty()) p += ';';
      p += one;
      start = semi + 1;
    }
    f.pattern = p;
    out.push_back(std::move(f));
  }
  return out;
}

std::string any_case_pattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() * 4);
  for (char c : pattern) {
    bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      out += '[';
      out += l;
      out += static_cast<char>(l - 'a' + 'A');
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform
