/*
 * Decodes message-box flags into buttons and an icon, and turns file-filter text into patterns for
 * pickers. The functions keep no state. Buttons come from the low four bits of the flags and the
 * icon from the next four, so each is decoded without regard to the other.
 */
#include "platform/boxes.h"

namespace platform {

// 0x24 masks to 4 and gives はい and いいえ; a value not listed gets a lone OK.
std::vector<box_button> box_buttons(unsigned flags) {
  switch (flags & 0xF) {
    case mb_okcancel:
      return {{"OK", id_ok}, {"キャンセル", id_cancel}};
    case mb_yesnocancel:
      return {{"はい", id_yes}, {"いいえ", id_no}, {"キャンセル", id_cancel}};
    case mb_yesno:
      return {{"はい", id_yes}, {"いいえ", id_no}};
    default:
      return {{"OK", id_ok}};
  }
}

box_icon icon_of(unsigned flags) {
  switch (flags & 0xF0) {
    case mb_iconerror:
      return box_icon::error;
    case mb_iconquestion:
      return box_icon::question;
    case mb_iconwarning:
      return box_icon::warning;
    case mb_iconinformation:
      return box_icon::information;
    default:
      return box_icon::none;
  }
}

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
    // The description ran out of bytes without a NUL, which left pos at size + 1: no pattern can
    // follow, so the pair is dropped.
    if (pos > bytes.size()) break;
    next(f.pattern);
    if (f.pattern.empty()) break;
    // "*.*" would hide names without a dot; every file is "*".
    std::string p;
    std::size_t start = 0;
    // At start == size one last, empty piece is taken, so "*.bmp;" keeps its semicolon; start then
    // passes the size and the loop ends.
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
  // A letter becomes four bytes and anything else stays one, so this is the upper bound.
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
