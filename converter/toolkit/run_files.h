// Files that belong together in one run: the sibling of an input found by its
// name's tail, whatever the case of its letters, and outputs that a run
// appends to but starts afresh the first time it writes them.
#pragma once

#include <filesystem>
#include <set>
#include <string_view>

namespace qm {

// The file beside `input` named as the input with its last three characters
// replaced by `tail` ("pac"). When no file has exactly that name, one whose
// name differs only in ASCII case is taken (the first in name order); with
// none, the exact path.
std::filesystem::path find_sibling(const std::filesystem::path& input, std::string_view tail);

// True when `text` holds `part`, ASCII case folded.
bool contains_nocase(std::string_view text, std::string_view part);
// True when both are equal, ASCII case folded.
bool equal_nocase(std::string_view a, std::string_view b);

// Outputs written in append mode within one run: the first write of a path in
// the run truncates what an earlier run left, later writes join onto it.
class append_in_run {
 public:
  // True the first time a path is asked for.
  bool first_write(const std::filesystem::path& path) { return started_.insert(path).second; }

 private:
  std::set<std::filesystem::path> started_;
};

}  // namespace qm
