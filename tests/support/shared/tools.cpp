/*
 * Finds programs by walking PATH and quotes paths for shell commands.
 */
#include "tests/support/shared/tools.h"

#include <unistd.h>

#include <cstdlib>

namespace test_support {

std::string find_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The limit is inclusive so that an empty last entry is tried too; an empty entry leaves the
  // bare name, looked up in the current folder.
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::filesystem::path candidate = std::filesystem::path(p.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

std::string shell_quoted(const std::filesystem::path& p) {
  std::string s = "'";
  // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

}  // namespace test_support
