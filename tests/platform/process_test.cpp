#include "platform/process.h"

#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// What stands where the window program is looked for, and the reason it is
// refused ("" when it may be started). 65534 is the nobody user.
struct window_program_case {
  const char* what;
  std::function<void(const std::filesystem::path&)> make;
  std::string reason;
  bool needs_root = false;
};
void PrintTo(const window_program_case& c, std::ostream* os) { *os << c.what; }

void program_file(const std::filesystem::path& p, mode_t mode) {
  test_support::write_text(p, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

class WindowProgram : public ::testing::TestWithParam<window_program_case> {};

TEST_P(WindowProgram, IsOpenedOnlyWhenItMayBeStarted) {
  const auto& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  test_support::scratch_folder dir;
  const std::filesystem::path program = dir.path() / "x-window";
  c.make(program);
  auto checked = platform::open_window_program(program, ::geteuid());
  EXPECT_EQ(checked.reason, c.reason);
  EXPECT_EQ(static_cast<bool>(checked.file), c.reason.empty());
  if (checked.file) {
    struct stat opened {
    }, named{};
    ASSERT_EQ(::fstat(checked.file.get(), &opened), 0);
    ASSERT_EQ(::stat(program.c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Process, WindowProgram,
    ::testing::Values(
        window_program_case{"ours", [](const auto& p) { program_file(p, 0755); }, ""},
        window_program_case{"link_of_ours",
                            [](const auto& p) {
                              program_file(p.string() + ".real", 0700);
                              std::filesystem::create_symlink(p.filename().string() + ".real", p);
                            },
                            ""},
        window_program_case{"group_may_write", [](const auto& p) { program_file(p, 0775); },
                            "グループが書き換えられます（モード 0775）"},
        window_program_case{"others_may_write", [](const auto& p) { program_file(p, 0757); },
                            "他のユーザーが書き換えられます（モード 0757）"},
        window_program_case{"everyone_may_write", [](const auto& p) { program_file(p, 0777); },
                            "グループと他のユーザーが書き換えられます（モード 0777）"},
        window_program_case{
            "another_users",
            [](const auto& p) {
              program_file(p, 0755);
              ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            },
            "所有者（ユーザー番号 65534）が root でもこのプログラムの所有者（ユーザー番号 0）でもありません", true},
        window_program_case{"another_users_link",
                            [](const auto& p) {
                              program_file(p.string() + ".real", 0755);
                              std::filesystem::create_symlink(p.filename().string() + ".real", p);
                              ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
                            },
                            "リンクの所有者（ユーザー番号 65534）が root でもこのプログラムの所有者（ユーザー番号 "
                            "0）でもありません",
                            true},
        window_program_case{"missing", [](const auto&) {}, "見つかりません"},
        window_program_case{"folder", [](const auto& p) { std::filesystem::create_directory(p); }, "フォルダです"},
        window_program_case{"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0700), 0); },
                            "普通のファイルではありません"},
        window_program_case{"link_loop", [](const auto& p) { std::filesystem::create_symlink(p.filename(), p); },
                            "リンクが循環しています"},
        // A link is followed once: what a second link leads to has no owner looked at.
        window_program_case{"link_to_a_link",
                            [](const auto& p) {
                              program_file(p.string() + ".real", 0755);
                              std::filesystem::create_symlink(p.filename().string() + ".real", p.string() + ".mid");
                              std::filesystem::create_symlink(p.filename().string() + ".mid", p);
                            },
                            "普通のファイルではありません"},
        window_program_case{"link_to_nothing",
                            [](const auto& p) { std::filesystem::create_symlink(p.filename().string() + ".real", p); },
                            "見つかりません"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
