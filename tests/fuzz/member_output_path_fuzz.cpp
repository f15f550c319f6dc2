// Any bytes as an archive member name: a result, when there is one, is a path
// strictly inside the folder without a control character, and the text conversion agrees with a plain
// iconv loop and keeps every byte.
#include "platform/text.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The slow, obvious form of cp932_to_utf8: iconv over the text, one escape
// per refused byte, "%" always escaped.
std::string reference_cp932_to_utf8(std::string_view in) {
  static iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out;
  while (!in.empty()) {
    if (in[0] == '%') {
      out += "%25";
      in.remove_prefix(1);
      continue;
    }
    std::size_t span = std::min(in.find('%'), in.size());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = span;
    std::string buf(span * 4 + 4, '\0');
    char* dst = buf.data();
    std::size_t room = buf.size();
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), buf.size() - room);
    std::size_t used = span - left;
    in.remove_prefix(used);
    if (r == static_cast<std::size_t>(-1)) {
      static const char hex[] = "0123456789ABCDEF";
      auto b = static_cast<unsigned char>(in[0]);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
      in.remove_prefix(1);
    }
  }
  return out;
}

// Lead bytes of the areas where CP932 gives one character two codes; a
// conversion back picks the preferred code, so bytes may change there.
bool has_double_coded_area(std::string_view s) {
  for (unsigned char b : s) {
    if (b == 0x87 || b == 0xED || b == 0xEE || b >= 0xFA) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path folder = "/out/folder";
  std::string why;
  auto p = platform::member_output_path(folder, name, &why);
  if (!p) {
    if (why.empty()) std::abort();  // a refusal always says why
  } else {
    auto rel = p->lexically_relative(folder);
    if (rel.empty() || p->lexically_normal() != *p) std::abort();
    for (const auto& part : rel) {
      const std::string s = part.string();
      if (s.empty() || s == "." || s == "..") std::abort();
      for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) std::abort();  // no control character in a name written
    }
  }

  std::string utf8 = platform::cp932_to_utf8(name);
  if (utf8 != reference_cp932_to_utf8(name)) std::abort();
  auto back = platform::utf8_to_cp932(utf8);
  if (!back || back->size() != name.size()) std::abort();
  if (!has_double_coded_area(name) && *back != name) std::abort();
  return 0;
}
