// Parsing a 1 MB message file, beside splitting the same bytes into lines with
// memchr and keeping each line under its leading number in a map.
#include "runner/core/message_texts.h"

#include "tests/support/shared/bench_timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::size_t sink = 0;

// Numbered lines as a game writes them: quoted speech with double-byte text,
// a name escape, and now and then two entries on one line.
std::string message_file(std::size_t bytes) {
  std::string text;
  for (int n = 1; text.size() < bytes; ++n) {
    char line[160];
    if (n % 5 == 0)
      std::snprintf(line, sizeof line, "%d, \"\x95\x5C\x8E\xA6 %d\"; %d \"\\#(\"@S\")\x82\xCD\x82\xA2;\"\r\n", n, n,
                    n + 1);
    else
      std::snprintf(line, sizeof line,
                    "%d \"\x82\xA0\x82\xA2\x82\xA4 line %d, \\n \x95\x5C\x8E\xA6\x82\xB7\x82\xE9\"\r\n", n, n);
    text += line;
  }
  return text;
}

}  // namespace

int main() {
  const std::string bytes = message_file(1 << 20);

  double base = test_support::best_of(5, [&] {
    std::map<std::int32_t, std::string> lines;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (!eol) eol = end;
      char* after = nullptr;
      long n = std::strtol(p, &after, 10);
      lines[static_cast<std::int32_t>(n)].assign(after, static_cast<std::size_t>(eol - after));
      p = eol + 1;
    }
    sink += lines.size();
  });

  double ours = test_support::best_of(5, [&] {
    vespra::message_text_table table;
    vespra::file_data f;
    f.assign_text(bytes);
    if (!table.parse(f)) std::abort();
    sink += table.size();
  });

  std::printf("message file parse, %zu bytes: %.2f ms, %.2fx memchr line split into a map (%.2f ms)\n", bytes.size(),
              ours * 1e3, ours / base, base * 1e3);
  return sink == 0;
}
