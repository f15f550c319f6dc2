#include "platform/part_files.h"

#include "platform/output_root.h"
#include "platform/pending_file.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::names_in;
using test_support::scratch_folder;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs `body` in a child process whose three signals start as the system
// gives them (or ignored, when `ignored` names one); its wait status. The
// child exits with what `body` returns, if nothing ends it first.
int in_child(const std::function<int()>& body, int ignored = 0) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int sig : ending_signals) ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
    ::_exit(body());
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

bool has_part_name(const fs::path& dir) {
  for (const std::string& name : names_in(dir))
    if (name.find(".part-") != std::string::npos || name.find(".dta") != std::string::npos) return true;
  return false;
}

bool write_text(int fd, std::string_view s) { return platform::write_all(fd, s.data(), s.size()); }

// Child's statuses that say where it went wrong before the signal.
constexpr int not_made = 3, not_ended = 4, part_missing = 5, part_gone = 6;

TEST(PartFiles, ASignalThatEndsTheProcessRemovesTheFilesStillBeingWrittenAndEndsItBySameSignal) {
  struct kind {
    const char* what;
    // Makes a part file in `dir` and keeps it until the process ends; false when it could not.
    std::function<bool(const fs::path& dir)> make;
  };
  const kind kinds[] = {
      {"a pending file's temporary name where no unnamed file is made",
       [](const fs::path& dir) {
         platform::set_unnamed_file_faults({.create = EOPNOTSUPP});
         auto* f = new platform::pending_file(dir / "big.bnd", {.unnamed = true});
         return f->ok() && write_text(f->fd(), "half");
       }},
      {"a pending file written named",
       [](const fs::path& dir) {
         auto* f = new platform::pending_file(dir / "save.vxr", {.sync = true});
         return f->ok() && write_text(f->fd(), "half");
       }},
      {"a scratch file made through the output door",
       [](const fs::path& dir) {
         auto* mark = new platform::part_file_mark;
         std::error_code ec;
         platform::unique_fd fd = platform::create_output_part_file(dir / "a.ogg_.dta", O_RDWR, 0600, *mark, ec);
         return fd && mark->marked() && write_text(fd.get(), "piece");
       }},
      {"a file of the program's own, marked by its path",
       [](const fs::path& dir) {
         const fs::path p = dir / "px-1-0.wav";
         auto* mark = new platform::part_file_mark(p);
         platform::unique_fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
         return fd && mark->marked() && write_text(fd.get(), "wave");
       }},
  };
  for (const kind& k : kinds) {
    for (int sig : ending_signals) {
      SCOPED_TRACE(std::string(k.what) + ", signal " + std::to_string(sig));
      scratch_folder dir;
      dir.write("kept.bnd", "the user's");
      const int status = in_child([&] {
        platform::remove_part_files_on_signals();
        // Marks in the child only, left alive for the signal to find.
        if (!k.make(dir.path())) return not_made;
        if (names_in(dir.path()).size() != 2) return part_missing;
        ::raise(sig);
        return not_ended;
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.bnd"});
    }
  }
}

// A signal ignored when the program started (nohup, a background job) stays
// ignored: the program goes on, and its part file with it.
TEST(PartFiles, ASignalIgnoredAtTheStartStaysIgnored) {
  for (int sig : ending_signals) {
    SCOPED_TRACE(sig);
    scratch_folder dir;
    const int status = in_child(
        [&] {
          platform::remove_part_files_on_signals();
          platform::pending_file f(dir.path() / "a.bin");
          if (!f.ok()) return not_made;
          ::raise(sig);
          if (!has_part_name(dir.path())) return part_gone;
          return f.commit() ? 0 : not_made;
        },
        sig);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.bin"});
  }
}

// Several threads make, finish and drop named files all the time, as the
// converter's members are written; the signal comes to the process, to
// whichever thread takes it. No part file is left; every finished file is.
TEST(PartFiles, NoPartFileIsLeftWhileManyThreadsWriteWhenTheSignalComes) {
  for (int sig : ending_signals) {
    SCOPED_TRACE(sig);
    scratch_folder dir;
    const int status = in_child([&] {
      platform::remove_part_files_on_signals();
      platform::set_unnamed_file_faults({.create = EOPNOTSUPP});
      std::atomic<int> made{0};
      std::vector<std::thread> writers;
      for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
          for (int n = 0;; ++n) {
            // Each thread holds a few at once.
            std::vector<std::unique_ptr<platform::pending_file>> open;
            for (int i = 0; i < 3; ++i) {
              const std::string name = "m" + std::to_string(t) + "-" + std::to_string(n) + "-" + std::to_string(i);
              open.push_back(std::make_unique<platform::pending_file>(dir.path() / name,
                                                                      platform::pending_file_options{.unnamed = true}));
              if (!open.back()->ok() || !write_text(open.back()->fd(), name)) ::_exit(not_made);
              ++made;
            }
            // One finished, one dropped, one left to the end of the round.
            if (!open[0]->commit()) ::_exit(not_made);
            open[1]->discard();
          }
        });
      while (made.load() < 300) std::this_thread::yield();
      ::kill(::getpid(), sig);
      for (;;) ::pause();
      return not_ended;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::vector<std::string> left = names_in(dir.path());
    EXPECT_FALSE(has_part_name(dir.path()));
    EXPECT_GE(left.size(), 50u) << "the finished files stay";
    for (const std::string& name : left) EXPECT_EQ(name.substr(name.size() - 2), "-0") << name;
  }
}

}  // namespace
