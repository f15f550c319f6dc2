/*
 * Starts real programs with platform::spawn_and_wait and compares their exit statuses, then checks
 * which files platform::open_window_program agrees to open. For the second part each case builds
 * its own files, links or folders at one path in a scratch folder, and the reason given is
 * compared word for word. The same path is then checked again in a child process where openat2
 * fails as on an older kernel. Both answers are turned into text, since that is what the child can
 * hand back, and must be equal.
 */
#include "platform/process.h"

#include "tests/support/shared/as_nobody.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct spawn_case {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  // Empty when the program could not be started at all, which is different from any status it
  // could exit with.
  std::optional<int> status;
};

// Test names in listings show the case, not its bytes.
void PrintTo(const spawn_case& c, std::ostream* os) { *os << c.what; }

class SpawnAndWait : public ::testing::TestWithParam<spawn_case> {};

TEST_P(SpawnAndWait, ReturnsTheExitStatus) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::spawn_and_wait(c.program, c.args), c.status);
}

// A program ended by a signal gives 128 plus its number, so kill -9 gives 137. After "-c" and its
// script the shell takes the next argument as $0, so in argv_verbatim "sh" fills that place and
// the odd text is $1, the only one counted by $#. With nothing after the script, $0 is the
// program's own argv[0]. A file with no execute bit cannot be started even by root. The first
// field becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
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
  // Numbers 0 to 2 are the standard streams, which the child may well have open; only a higher one
  // tells whether ours leaked.
  ASSERT_GE(fd, 3);
  // The shell looks at its own /proc/self, so the test inside it succeeds, and the status is 0,
  // only when that number is not open there.
  std::string probe = "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]";
  EXPECT_EQ(platform::spawn_and_wait("/bin/sh", {"-c", probe}), 0);
  ::close(fd);
}

// What stands where the window program is looked for, and the reason it is
// refused ("" when it may be started). 65534 is the nobody user.
struct window_program_case {
  const char* what;
  // Called with the path that will be checked; it may also put other things beside it, and for a
  // missing file it makes nothing.
  std::function<void(const std::filesystem::path&)> make;
  std::string reason;
  // Set where the case gives a file or link to another user, which an ordinary user may not do.
  bool needs_root = false;
};
void PrintTo(const window_program_case& c, std::ostream* os) { *os << c.what; }

// The mode is set by chmod after the write because the umask would cut it at creation: under 022 a
// wanted 0777 would lose its write bits and the case would test nothing. A failed assertion leaves
// only this helper, not the test that called it.
void program_file(const std::filesystem::path& p, mode_t mode) {
  test_support::write_text(p, "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(p.c_str(), mode), 0);
}

// A link's target relative to the link's own folder, or absolute from that
// folder's real path (no link on the way).
void link_to(const std::filesystem::path& link, const std::filesystem::path& target, bool absolute = false) {
  // Only the folder is made canonical. The target is joined to it as written, so a ".." or a
  // closing slash in it stays in the link for the check to walk through.
  std::filesystem::create_symlink(absolute ? std::filesystem::canonical(link.parent_path()) / target : target, link);
}

// In a child of the test: a kernel without openat2, so that the road taken
// there is checked too.
std::string without_openat2() {
  // Loads the number of the system call and compares it with openat2. When equal, the next line
  // answers ENOSYS without running the call; otherwise one line is skipped and the call goes
  // through.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // Without the first setting the kernel refuses a filter from a process that has no special
  // rights. A filter cannot be taken off again, which is why this must run in a child and never in
  // the test process itself.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return "cannot take openat2 away: " + std::string(std::strerror(errno));
  return "";
}

// What the check came to: the reason, and the file's inode when it may be started.
std::string checked_as_text(const platform::checked_window_program& checked) {
  struct stat opened {};
  // With no file open there is no inode to compare, so the reason alone is the answer.
  if (!checked.file) return checked.reason;
  if (::fstat(checked.file.get(), &opened) != 0) return "fstat: " + std::string(std::strerror(errno));
  // The reason is empty for an accepted file, so inode 123 gives "|123". The inode is compared
  // because a descriptor's number means nothing in another process.
  return checked.reason + "|" + std::to_string(opened.st_ino);
}

class WindowProgram : public ::testing::TestWithParam<window_program_case> {};

TEST_P(WindowProgram, IsOpenedOnlyWhenItMayBeStarted) {
  const auto& c = GetParam();
  // Checked before anything is made, as chown would fail for other users.
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  test_support::scratch_folder dir;
  const std::filesystem::path program = dir.path() / "x-window";
  c.make(program);
  // The second argument is the owner accepted besides root. The cases whose expected text names
  // user 0 as this program's owner run only as root, so that number fits.
  auto checked = platform::open_window_program(program, ::geteuid());
  EXPECT_EQ(checked.reason, c.reason);
  // Exactly one of the two is given: an open file, or a reason against it.
  EXPECT_EQ(static_cast<bool>(checked.file), c.reason.empty());
  if (checked.file) {
    struct stat opened {
    }, named{};
    ASSERT_EQ(::fstat(checked.file.get(), &opened), 0);
    // stat follows links, so for a link the opened file must be the one it leads to and not the
    // link itself.
    ASSERT_EQ(::stat(program.c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
  }

  // Where openat2 is missing the answer is the same.
  const auto run = test_support::in_child(without_openat2, [&] {
    // Every field not set here has to be zero, or the kernel may refuse the call for another
    // reason than the filter.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    // Opening "/" works wherever openat2 exists, so only ENOSYS proves that the filter is in
    // force. Without this check the second run could pass by taking the same road as the first.
    if (::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how) >= 0 || errno != ENOSYS)
      throw std::runtime_error("openat2 is still there");
    return checked_as_text(platform::open_window_program(program, ::geteuid()));
  });
  if (!run.skipped.empty()) {
    // Printed instead of marked as skipped, because the first half of the test has already run and
    // its result should count.
    std::printf("without openat2: skipped (%s)\n", run.skipped.c_str());
    return;
  }
  ASSERT_TRUE(run.failed.empty()) << run.failed;
  EXPECT_EQ(run.out, checked_as_text(checked));
}

// Each case changes one thing from a set-up that is accepted, so the reason can come only from
// that change. The mode is part of the text: 0775 names the group, 0757 the others, 0777 both.
INSTANTIATE_TEST_SUITE_P(
    Process, WindowProgram,
    ::testing::Values(
        window_program_case{"ours", [](const auto& p) { program_file(p, 0755); }, ""},
        window_program_case{"link_of_ours",
                            [](const auto& p) {
                              program_file(p.string() + ".real", 0700);
                              // The link holds a bare file name, which is looked up in the link's
                              // own folder and not in the current one.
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
                              // lchown changes the link itself, where chown would follow it and
                              // give away the file. The file stays ours and would pass alone, so
                              // only the link's owner can be the cause.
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
                              // The file at the end would be accepted by itself; only the second
                              // link on the way to it is refused.
                              program_file(p.string() + ".real", 0755);
                              std::filesystem::create_symlink(p.filename().string() + ".real", p.string() + ".mid");
                              std::filesystem::create_symlink(p.filename().string() + ".mid", p);
                            },
                            "普通のファイルではありません"},
        window_program_case{"link_to_nothing",
                            [](const auto& p) { std::filesystem::create_symlink(p.filename().string() + ".real", p); },
                            "見つかりません"},
        // The target is walked one part at a time, through folders and "..".
        window_program_case{"link_through_folders",
                            [](const auto& p) {
                              // Folder b is needed though the file is not in it: the walk goes
                              // into a/b and back up by "..", ending at a/x.real.
                              std::filesystem::create_directories(p.parent_path() / "a" / "b");
                              program_file(p.parent_path() / "a" / "x.real", 0755);
                              link_to(p, "a/b/../x.real");
                            },
                            ""},
        window_program_case{"absolute_link_through_folders",
                            [](const auto& p) {
                              std::filesystem::create_directories(p.parent_path() / "a" / "b");
                              program_file(p.parent_path() / "a" / "x.real", 0755);
                              link_to(p, "a/b/../x.real", true);
                            },
                            ""},
        // A link anywhere on the way is refused as a link behind the link is:
        // another user may have put it in a folder everyone may write.
        window_program_case{"link_through_a_folder_link",
                            [](const auto& p) {
                              std::filesystem::create_directory(p.parent_path() / "a");
                              program_file(p.parent_path() / "a" / "x.real", 0755);
                              // Through d the link reaches the same a/x.real that the cases above
                              // accept directly, so the refusal is due to d alone.
                              std::filesystem::create_directory_symlink("a", p.parent_path() / "d");
                              link_to(p, "d/x.real");
                            },
                            "普通のファイルではありません"},
        window_program_case{"absolute_link_through_a_folder_link",
                            [](const auto& p) {
                              std::filesystem::create_directory(p.parent_path() / "a");
                              program_file(p.parent_path() / "a" / "x.real", 0755);
                              std::filesystem::create_directory_symlink("a", p.parent_path() / "d");
                              // The folder link comes after a real folder and a "..", so looking
                              // only at the first part of the path would not find it.
                              link_to(p, "a/../d/x.real", true);
                            },
                            "普通のファイルではありません"},
        window_program_case{"link_to_a_folder_link_with_a_slash",
                            [](const auto& p) {
                              std::filesystem::create_directory(p.parent_path() / "a");
                              std::filesystem::create_directory_symlink("a", p.parent_path() / "d");
                              // The closing slash would make an ordinary lookup follow d and find
                              // a folder. The expected reason shows that d is refused as a link
                              // before that.
                              link_to(p, "d/");
                            },
                            "普通のファイルではありません"},
        window_program_case{"link_through_a_file",
                            [](const auto& p) {
                              program_file(p.parent_path() / "x.real", 0755);
                              // A path cannot go on through a regular file, and this gets the same
                              // reason as a name that does not exist.
                              link_to(p, "x.real/y");
                            },
                            "見つかりません"},
        window_program_case{"link_to_a_folder",
                            [](const auto& p) { link_to(p, "../" + p.parent_path().filename().string() + "/"); },
                            "フォルダです"},
        window_program_case{
            "link_loop_through_its_folder",
            [](const auto& p) { link_to(p, "../" + p.parent_path().filename().string() + "/x-window"); },
            "リンクが循環しています"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
