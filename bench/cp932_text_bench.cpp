// CP932 conversion and member paths, timed against memcpy of the same bytes into a fresh buffer.
#include "platform/text.h"
#include "tests/support/shared/bench_timing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::seconds_of;

}  // namespace

int main() {
  // Script-like text: ASCII, double-byte kana/kanji with 0x5C trail bytes, half-width kana.
  const std::string piece =
      "msg(\"\x95\x5C\x8E\xA6\x82\xB5\x82\xDC\x82\xB7\x81\x42\xB1\xB2\xB3\") // \x83\x5C\x83\x74\x83\x67\r\n";
  std::string text;
  while (text.size() < (16u << 20)) text += piece;

  // Baseline: memcpy of the text into a fresh buffer, as a conversion must fill one.
  const int rounds = 4;
  std::size_t out_bytes = 0;
  double base = seconds_of([&] {
    for (int i = 0; i < rounds; ++i) {
      std::vector<char> copy(text.size());
      std::memcpy(copy.data(), text.data(), text.size());
      out_bytes += static_cast<unsigned char>(copy[static_cast<std::size_t>(i)]);
    }
  });
  double to_utf8 = seconds_of([&] {
    for (int i = 0; i < rounds; ++i) out_bytes += platform::cp932_to_utf8(text).size();
  });
  std::string utf8 = platform::cp932_to_utf8(text);
  double back = seconds_of([&] {
    for (int i = 0; i < rounds; ++i) out_bytes += platform::utf8_to_cp932(utf8)->size();
  });

  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("bgm\\\x95\x5C\x8E\xA6\\track" + std::to_string(i) + ".ogg");
  std::string joined;
  double name_base = seconds_of([&] {
    for (const auto& n : names) joined.assign(std::string("/out/folder/") + n);
  });
  std::size_t ok = 0;
  double paths = seconds_of([&] {
    for (const auto& n : names) ok += platform::member_output_path("/out/folder", n).has_value();
  });

  std::printf("cp932_to_utf8: %.1f MB/s, %.1fx memcpy\n", rounds * text.size() / to_utf8 / 1e6, to_utf8 / base);
  std::printf("utf8_to_cp932: %.1f MB/s, %.1fx memcpy\n", rounds * text.size() / back / 1e6, back / base);
  std::printf("member_output_path: %.0f ns/name, %.1fx string join (%zu ok, %zu bytes)\n", paths / names.size() * 1e9,
              paths / name_base, ok, out_bytes);
  return ok == names.size() ? 0 : 1;
}
