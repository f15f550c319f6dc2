/*
 * Compares names with ASCII case folded, and falls back on a directory search with that comparison
 * when the exact sibling name is missing.
 */
#include "converter/toolkit/run_files.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

namespace {
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

bool contains_nocase(std::string_view text, std::string_view part) {
  // Adding on the left avoids the unsigned wrap of text.size() - part.size() when part is the
  // longer; an empty part matches at once.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (equal_nocase(text.substr(i, part.size()), part)) return true;
  return false;
}

std::filesystem::path find_sibling(const std::filesystem::path& input, std::string_view tail) {
  std::string name = input.filename().native();
  // "data.arc" with tail "pac" keeps "data." and gives "data.pac"; a name under three characters
  // leaves just the tail.
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  name += tail;
  std::filesystem::path exact = input.parent_path() / name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  const std::filesystem::path folder = input.parent_path().empty() ? "." : input.parent_path();
  std::vector<std::filesystem::path> found;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (equal_nocase(it->path().filename().native(), name)) found.push_back(it->path());
  if (found.empty()) return exact;
  // Directory order is unspecified, so sorting makes the choice repeatable.
  std::sort(found.begin(), found.end());
  return input.parent_path().empty() ? found.front().filename() : found.front();
}

}  // namespace qm
