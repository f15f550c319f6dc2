#include "platform/text.h"

#include "common/byte_order.h"
#include "common/shown_text.h"

#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

// iconv descriptors are not safe to share between threads; each use opens its own.
class converter {
 public:
  converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~converter() { iconv_close(cd_); }
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  // The whole of `in` as one conversion, or nullopt when iconv refuses any of it.
  std::optional<std::string> convert(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

constexpr std::uint16_t no_char = 0xFFFF;  // neither a code point we map nor a CP932 byte pair

char* put_utf8(char* o, std::uint32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

// Both directions as tables, filled once by asking iconv "CP932" about every
// single byte and every lead/trail pair, so the tables say exactly what iconv
// says while a conversion costs a lookup per character instead of an iconv call.
struct cp932_tables {
  std::uint16_t single[256];            // code point, or no_char
  std::vector<std::uint16_t> pair;      // [(lead - 0x80) * 256 + trail] -> code point, or no_char
  std::vector<std::uint16_t> to_cp932;  // BMP code point -> byte (< 0x100) or pair, or no_char

  cp932_tables() : pair(128 * 256, no_char), to_cp932(0x10000, no_char) {
    converter dec("UTF-32LE", "CP932");
    converter enc("CP932", "UTF-32LE");
    auto decode = [&](std::string_view bytes) -> std::uint16_t {
      auto u = dec.convert(bytes);
      if (!u || u->size() != 4) return no_char;
      const std::uint32_t cp = common::read_le32(reinterpret_cast<const std::uint8_t*>(u->data()));
      return cp < no_char ? static_cast<std::uint16_t>(cp) : no_char;
    };
    auto learn_reverse = [&](std::uint16_t cp) {
      if (cp == no_char || to_cp932[cp] != no_char) return;
      char u[4] = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8), 0, 0};
      auto bytes = enc.convert(std::string_view(u, 4));
      if (bytes && bytes->size() == 1) to_cp932[cp] = static_cast<unsigned char>((*bytes)[0]);
      if (bytes && bytes->size() == 2) {
        to_cp932[cp] = common::read_be16(reinterpret_cast<const std::uint8_t*>(bytes->data()));
      }
    };
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      single[b] = is_cp932_lead_byte(static_cast<unsigned char>(b)) ? no_char : decode(std::string_view(&c, 1));
      learn_reverse(single[b]);
    }
    for (int lead = 0x80; lead < 0x100; ++lead) {
      if (!is_cp932_lead_byte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char p[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::uint16_t cp = decode(std::string_view(p, 2));
        pair[(lead - 0x80) * 256 + trail] = cp;
        learn_reverse(cp);
      }
    }
  }
};

const cp932_tables& tables() {
  static const cp932_tables t;
  return t;
}

constexpr char hex_digits[] = "0123456789ABCDEF";

char* put_escape(char* o, unsigned char b) {
  *o++ = '%';
  *o++ = hex_digits[b >> 4];
  *o++ = hex_digits[b & 0x0F];
  return o;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_cp932_trail_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

void set_why(std::string* why, const char* text) {
  if (why) *why = text;
}

}  // namespace

bool is_cp932_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string cp932_to_utf8(std::string_view cp932) {
  const cp932_tables& t = tables();
  const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t n = cp932.size();
  auto utf8_length = [](std::uint32_t cp) -> std::size_t { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3; };
  // Two passes over the same decisions: the first sizes the result, so the
  // text is allocated once and never over-allocated.
  auto walk = [&](auto&& emit_char, auto&& emit_escape) {
    for (std::size_t i = 0; i < n;) {
      unsigned char b = in[i];
      if (b != '%' && t.single[b] != no_char) {
        emit_char(t.single[b]);
        ++i;
      } else if (b >= 0x80 && i + 1 < n && t.pair[(b - 0x80) * 256 + in[i + 1]] != no_char) {
        emit_char(t.pair[(b - 0x80) * 256 + in[i + 1]]);
        i += 2;
      } else {
        // '%' itself, or a byte that is not CP932: visible and reversible.
        emit_escape(b);
        ++i;
      }
    }
  };
  std::size_t length = 0;
  walk([&](std::uint32_t cp) { length += utf8_length(cp); }, [&](unsigned char) { length += 3; });
  std::string out(length, '\0');
  char* o = out.data();
  walk([&](std::uint32_t cp) { o = put_utf8(o, cp); }, [&](unsigned char b) { o = put_escape(o, b); });
  return out;
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
  const cp932_tables& t = tables();
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    // Plain ASCII runs go through as they are.
    std::size_t run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80 && utf8[run] != '%' &&
           t.to_cp932[static_cast<unsigned char>(utf8[run])] == static_cast<unsigned char>(utf8[run])) {
      ++run;
    }
    if (run > 0) {
      out.append(utf8.data(), run);
      utf8.remove_prefix(run);
      continue;
    }
    if (utf8[0] == '%') {
      int hi = utf8.size() >= 3 ? hex_value(utf8[1]) : -1;
      int lo = utf8.size() >= 3 ? hex_value(utf8[2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        utf8.remove_prefix(3);
      } else {
        // A '%' that is not an escape was typed as text; keep it.
        out += '%';
        utf8.remove_prefix(1);
      }
      continue;
    }
    std::string_view before = utf8;
    auto cp = common::take_utf8(utf8);
    if (!cp) return std::nullopt;
    std::uint16_t code = *cp < 0x10000 ? t.to_cp932[*cp] : no_char;
    if (code == no_char) {
      // Characters iconv maps one way only (into CP932, never out of it).
      thread_local converter enc("CP932", "UTF-8");
      auto bytes = enc.convert(before.substr(0, before.size() - utf8.size()));
      if (!bytes) return std::nullopt;
      out += *bytes;
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
  }
  return out;
}

namespace {

// A component too long for a directory entry: cut on a character boundary,
// keeping its extension, with "~" and a hash of the whole stored name so that
// two long names sharing a beginning stay apart.
std::string shortened_component(const std::string& component, std::string_view whole_name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : whole_name) h = (h ^ c) * 16777619u;
  char tag[10];
  std::snprintf(tag, sizeof tag, "~%08x", h);
  std::string ext;
  const std::size_t dot = component.rfind('.');
  if (dot != std::string::npos && dot > 0 && component.size() - dot <= 16) ext = component.substr(dot);
  std::size_t room = NAME_MAX - ext.size() - 9;
  std::size_t cut = std::min(room, component.size() - ext.size());
  while (cut > 0 && (static_cast<unsigned char>(component[cut]) & 0xC0) == 0x80) --cut;
  return component.substr(0, cut) + tag + ext;
}

}  // namespace

std::string fitted_file_name(const std::string& name) {
  return name.size() > NAME_MAX ? shortened_component(name, name) : name;
}

bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::optional<std::filesystem::path> member_output_path(const std::filesystem::path& folder,
                                                        std::string_view cp932_name, std::string* why,
                                                        bool* shortened) {
  if (shortened) *shortened = false;
  if (cp932_name.empty()) {
    set_why(why, "empty name");
    return std::nullopt;
  }
  if (cp932_name.find('\0') != std::string_view::npos) {
    // The OS would cut the path at the NUL and write some other file.
    set_why(why, "NUL byte in name");
    return std::nullopt;
  }
  if (cp932_name.front() == '\\' || cp932_name.front() == '/') {
    set_why(why, "absolute name");
    return std::nullopt;
  }
  if (has_drive_prefix(cp932_name)) {
    set_why(why, "drive prefix");
    return std::nullopt;
  }

  // Split on single-byte separators; a lead byte takes its trail byte with it,
  // so the 0x5C in the middle of a double-byte character does not split.
  std::string result = folder.native();
  if (!result.empty() && result.back() != '/') result += '/';
  const std::size_t inside = result.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= cp932_name.size();) {
    auto b = i < cp932_name.size() ? static_cast<unsigned char>(cp932_name[i]) : '\\';
    if (i + 1 < cp932_name.size() && is_cp932_lead_byte(b) &&
        is_cp932_trail_byte(static_cast<unsigned char>(cp932_name[i + 1]))) {
      i += 2;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      // No game names a file so, and a terminal that shows such a name would obey it.
      set_why(why, "control character in name");
      return std::nullopt;
    }
    if (b != '\\' && b != '/') {
      ++i;
      continue;
    }
    std::string_view part = cp932_name.substr(start, i - start);
    if (part.empty()) {
      set_why(why, "empty path component");
      return std::nullopt;
    }
    if (part == "..") {
      set_why(why, "\".\" or \"..\" in name");
      return std::nullopt;
    }
    if (part != ".") {
      // "a\.\b" names a\b; only ".." could leave the folder.
      if (result.size() > inside) result += '/';
      std::string component = cp932_to_utf8(part);
      if (component.size() > NAME_MAX) {
        component = shortened_component(component, cp932_name);
        if (shortened) *shortened = true;
      }
      result += component;
    }
    start = ++i;
  }

  // What was added must be plain names only. The walk above and the
  // converter agree on pairs, so this holds by construction; it is checked
  // anyway because a slip here would write outside the folder.
  std::string_view added = std::string_view(result).substr(inside);
  if (added.empty()) {
    set_why(why, "empty name");
    return std::nullopt;
  }
  for (std::size_t pos = 0; pos <= added.size();) {
    std::size_t end = std::min(added.find('/', pos), added.size());
    std::string_view component = added.substr(pos, end - pos);
    if (component.empty() || component == "." || component == "..") {
      set_why(why, "outside the output folder");
      return std::nullopt;
    }
    pos = end + 1;
  }
  return std::filesystem::path(std::move(result));
}

}  // namespace platform
