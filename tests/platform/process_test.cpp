#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct spawn_case {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::optional<int> status;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const spawn_case& c, std::ostream* os) { *os << c.what; }

class SpawnAndWait : public ::testing::TestWithParam<spawn_case> {};

TEST_P(SpawnAndWait, ReturnsTheExitStatus) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::spawn_and_wait(c.program, c.args), c.status);
}

INSTANTIATE_TEST_SUITE_P(Process, SpawnAndWait,
                         ::testing::Values(spawn_case{"exit_zero", "/bin/true", {}, 0},
                                           spawn_case{"exit_three", "/bin/sh", {"-c", "exit 3"}, 3},
                                           spawn_case{"killed", "/bin/sh", {"-c", "kill -9 $$"}, 128 + 9},
                                           // Arguments go through as they are: no shell splits or expands them.
                                           spawn_case{"argv_verbatim",
                                                      "/bin/sh",
                                                      {"-c", "[ \"$1\" = 'a b;$c*' ] && [ $# = 1 ]", "sh", "a b;$c*"},
                                                      0},
                                           spawn_case{"argv0_is_program", "/bin/sh", {"-c", "[ \"$0\" = /bin/sh ]"}, 0},
                                           spawn_case{"missing", "/nonexistent/program", {}, std::nullopt},
                                           spawn_case{"not_executable", "/etc/passwd", {}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Process, ChildInheritsNoDescriptorsOfOurs) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 3);
  std::string probe = "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]";
  EXPECT_EQ(platform::spawn_and_wait("/bin/sh", {"-c", probe}), 0);
  ::close(fd);
}

}  // namespace
