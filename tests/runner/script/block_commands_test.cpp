#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/system.h"
#include "tests/support/script_harness.h"

namespace {

using namespace vespra;
using test_support::script_harness;

std::vector<std::string> error_lines(const script_harness& h) {
  std::vector<std::string> out;
  for (const std::string& line : h.log_lines())
    if (line.rfind("error : ", 0) == 0) out.push_back(line);
  return out;
}

std::string entry(int n) {
  const std::string s = std::to_string(n);
  return s + ", 0, " + s + ", 10, \"_e\", \"e.txt\", 0, 0, 0, RGB(255,0,0)\n";
}

TEST(block_commands_test, if_selectex_and_mouseclickeventex_read_their_blocks) {
  struct row {
    const char* what;
    std::string script;
    std::int32_t mode;        // after the run
    std::string first_error;  // later lines are the grammar's own
    std::string sel_info0;
    std::string sel_count;
    std::string variable1;
  };
  std::string overflow = "mouseclickeventex {\n";
  for (int i = 0; i < 101; ++i) overflow += entry(i);
  overflow += "}\n@1 = 1\n";
  const row rows[] = {
      {"if(0) passes over its block", "if(0) { wait(100) @1 = 2 }\n@1 = @1 + 1\n", mode_run, "", "", "", "1"},
      {"if(1) runs its block", "if(1) { @1 = 2 }\n@1 = @1 + 1\n", mode_run, "", "", "", "3"},
      {"if without a brace consumes the next word", "if(1) wait(100)\n@1 = 1\n", mode_run,
       "error : func if::execute - bad token(wait)\n", "", "", "1"},
      {"selectex without a brace", "selectex wait(1)\n", mode_run, "error : func selectex::execute - bad token(wait)\n",
       "", "", ""},
      {"one clickable area", "mouseclickeventex {\n0, 0, 100, 100, \"_A\", \"Next.txt\", 0, 0, 0, RGB(255,0,0)\n}\n",
       mode_click_selection, "", "1,0,0,100,100,0,0,0,RGB(255,0,0),\"next.txt\",\"_a\"", "22", ""},
      {"an entry of nine elements", "mouseclickeventex {\n0, 0, 100, 100, \"_a\", \"a.txt\", 0, 0, 0\n}\n@1 = 1\n",
       mode_run, "error : func mouseclickeventex::execute - bad token(})\n", "", "", "1"},
      {"101 entries", overflow, mode_run, "error : func mouseclickeventex::execute - params overflow(100)\n", "", "",
       "1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    script_harness h;
    h.start_text(r.script);
    h.run_until_mode(r.mode == mode_run ? -1 : r.mode, 2000);
    EXPECT_EQ(h.mode(), r.mode);
    const std::vector<std::string> errors = error_lines(h);
    EXPECT_EQ(errors.empty() ? "" : errors.front(), r.first_error);
    EXPECT_EQ(h.value("sel_info0"), r.sel_info0);
    EXPECT_EQ(h.variable(1), r.variable1);
    EXPECT_TRUE(h.driver.entered(mode_wait).empty());
    for (int i = 1; i < 100; ++i) EXPECT_EQ(h.value("sel_info" + std::to_string(i)), "") << i;
  }
}

TEST(block_commands_test, script_file_names_reach_nothing_outside_the_game_folders) {
  script_harness h;
  h.folder.write("outside.txt", "@1 = 5\n");
  h.add_file("etc/inside.txt", "@1 = 7\n");
  h.start_text("gosub(\"\", \"../outside.txt\")\n@2 = 1\ngosub(\"\", \"/etc/inside.txt\")\n");
  h.run_to_end(2000);
  EXPECT_EQ(h.variable(2), "1");
  EXPECT_EQ(h.variable(1), "7");
}

}  // namespace
