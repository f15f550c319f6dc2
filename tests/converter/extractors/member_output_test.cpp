// Failures learnt late (from a write finished on another thread) take the place
// in the list that a single loop would have given them.
#include "converter/extractors/member_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/toolkit/run_outcome.h"

namespace {

TEST(member_output, late_failures_go_where_they_were_marked) {
  // Each step: "n X" notes X now; "m X" marks X's place, "late" notes the marked ones.
  struct row {
    std::vector<std::string> steps;
    std::vector<std::string> listed;
  };
  const std::vector<row> rows = {
      {{"m a", "late"}, {"a"}},
      {{"n a", "m b", "n c", "late"}, {"a", "b", "c"}},
      {{"m a", "n b", "m c", "n d", "late"}, {"a", "b", "c", "d"}},
      {{"m a", "m b", "n c", "late"}, {"a", "b", "c"}},
      {{"m a", "n b", "late", "m c", "n d", "late"}, {"a", "b", "c", "d"}},
      {{"n a", "m b", "late", "n c", "m d", "n e", "m f", "late", "n g"}, {"a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const row& r : rows) {
    std::string trace;
    for (const auto& s : r.steps) trace += s + "; ";
    SCOPED_TRACE(trace);
    qm::run_outcome run;  // takes the failures the box never showed
    qm::member_output out("out", 0);
    std::vector<std::pair<std::size_t, std::string>> marked;
    for (const auto& s : r.steps) {
      if (s == "late") {
        for (const auto& [mark, name] : marked) out.note_at(mark, name, "w");
        marked.clear();
      } else if (s[0] == 'm') {
        marked.emplace_back(out.failure_mark(), s.substr(2));
      } else {
        out.note(s.substr(2), "w");
      }
    }
    std::vector<std::string> listed;
    for (const auto& p : out.problems()) listed.push_back(p.substr(0, p.find(':')));
    EXPECT_EQ(listed, r.listed);
    EXPECT_TRUE(out.has_problems());
  }
}

}  // namespace
