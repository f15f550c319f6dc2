/*
 * Checks the lock that keeps a program to one running instance: who gets it, when it is released,
 * where its file lives and how failures are told apart. Each guard holds its lock for as long as
 * it lives, and the kernel drops the lock when the process dies. The later tests steer the file's
 * place through environment variables set for a scope, and distinguish a lock held by another
 * guard from a file that could not be opened.
 */
#include "platform/instance_guard.h"

#include "tests/support/shared/scoped_env.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test case may run in its own process beside the others, so names are per process.
std::string unique_name(const char* what) { return std::string("qm test ") + what + " " + std::to_string(::getpid()); }

TEST(InstanceGuard, SecondAcquireFailsWhileTheFirstLives) {
  const std::string name = unique_name("same process");
  {
    auto first = platform::instance_guard::try_acquire(name);
    ASSERT_TRUE(first.has_value());
    // The refusal must hold inside one process too, which a POSIX record lock, owned by the
    // process as a whole, would not give.
    EXPECT_FALSE(platform::instance_guard::try_acquire(name).has_value());
    // Another name is another guard.
    EXPECT_TRUE(platform::instance_guard::try_acquire(name + " other").has_value());

    auto moved = std::move(*first);
    // Destroys the guard that was moved from; it must no longer own the lock, or this would
    // release what moved now holds.
    first.reset();
    EXPECT_FALSE(platform::instance_guard::try_acquire(name).has_value()) << "moving must keep the lock";
  }
  // The block's end destroyed moved, the last owner, so the name is free again.
  EXPECT_TRUE(platform::instance_guard::try_acquire(name).has_value());
}

TEST(InstanceGuard, KilledHolderLeavesNoStaleLock) {
  const std::string name = unique_name("killed");
  // The pipe tells the parent when the child has tried for the lock; without it the parent could
  // ask first and take the lock itself.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto guard = platform::instance_guard::try_acquire(name);
    char ok = guard ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    // The child never returns, so its guard's destructor cannot run and only the kill can free the
    // lock. It also keeps the child from running on into the parent's test code.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  // The parent has closed its own write end, so a child that dies early makes this read return 0
  // instead of blocking.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, '1');
  EXPECT_FALSE(platform::instance_guard::try_acquire(name).has_value()) << "the child holds it";

  ::kill(child, SIGKILL);
  int status = 0;
  // Waiting first makes sure the child is gone before the lock is tried again, which would
  // otherwise race with the kill.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(platform::instance_guard::try_acquire(name).has_value());
}

TEST(InstanceGuard, LockFileLivesInTheRuntimeFolderUnderASafeName) {
  test_support::scratch_folder run;
  {
    test_support::scoped_env runtime("XDG_RUNTIME_DIR", run.path().c_str());
    // The space, slashes and dots each become an underscore, so a name cannot lead out of the
    // folder: "/../" turns into four underscores.
    auto lock = platform::instance_guard::acquire("Quillmarch Tern/../x");
    EXPECT_TRUE(lock.guard.has_value());
    EXPECT_EQ(lock.lock_file, run.path() / "Quillmarch_Tern____x.lock");
  }
  // The guard is gone by now but its file remains, so the file's presence alone does not mean that
  // an instance is running.
  EXPECT_TRUE(std::filesystem::is_regular_file(run.path() / "Quillmarch_Tern____x.lock"));
}

TEST(InstanceGuard, WithoutARuntimeFolderTheLockLivesInTheDataFolder) {
  test_support::scratch_folder home;
  // Unset, empty, relative and nonexistent folders are all passed over in favour of the data
  // folder. The cast gives the braced list a single element type, which nullptr beside string
  // literals would not allow.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run", "/no/such/folder"}) {
    test_support::scoped_env xdg("XDG_RUNTIME_DIR", runtime);
    test_support::scoped_env data("QUILLMARCH_HOME", home.path().c_str());
    auto lock = platform::instance_guard::acquire("Quillmarch Tern");
    EXPECT_TRUE(lock.guard.has_value()) << (runtime ? runtime : "unset");
    EXPECT_EQ(lock.lock_file, home.path() / "Quillmarch_Tern.lock");
  }
}

TEST(InstanceGuard, ALockFileThatDoesNotOpenIsNotAnotherInstance) {
  test_support::scratch_folder run;
  test_support::scoped_env xdg("XDG_RUNTIME_DIR", run.path().c_str());
  std::filesystem::create_directory(run.path() / "Quillmarch_Tern.lock");  // a folder where the file belongs
  auto lock = platform::instance_guard::acquire("Quillmarch Tern");
  EXPECT_FALSE(lock.guard.has_value());
  EXPECT_FALSE(lock.held_elsewhere);
  EXPECT_EQ(lock.lock_file, run.path() / "Quillmarch_Tern.lock");
  // Opening a folder for writing fails with EISDIR. The caller sees this error with held_elsewhere
  // false, unlike the second acquire below, which meets a live guard.
  EXPECT_EQ(lock.error, EISDIR);

  auto first = platform::instance_guard::acquire("Quillmarch Tern 2");
  ASSERT_TRUE(first.guard.has_value());
  auto second = platform::instance_guard::acquire("Quillmarch Tern 2");
  EXPECT_FALSE(second.guard.has_value());
  EXPECT_TRUE(second.held_elsewhere);
}

// Why the lock file did not open is kept, to be said in words.
TEST(InstanceGuard, ALockFileThatDoesNotOpenSaysWhy) {
  test_support::scratch_folder run;
  // The link's target does not exist, so an open that followed the link and created the file would
  // leave "elsewhere" in the folder, which is checked below.
  std::filesystem::create_symlink("elsewhere", run.path() / "Quillmarch_Tern.lock");
  {
    test_support::scoped_env xdg("XDG_RUNTIME_DIR", run.path().c_str());
    auto lock = platform::instance_guard::acquire("Quillmarch Tern");
    EXPECT_FALSE(lock.guard.has_value());
    EXPECT_EQ(lock.error, EINVAL) << "a link is no plain file";
    EXPECT_FALSE(std::filesystem::exists(run.path() / "elsewhere")) << "the link was followed";
  }
  // The data folder below a file, with no runtime folder.
  const std::filesystem::path file = run.path() / "afile";
  { std::ofstream(file).put('x'); }
  // Here the data folder's path runs through a regular file, so it cannot be created, and the
  // error is ENOTDIR. The lock_file path is still filled in, so a message can name it.
  test_support::scoped_env xdg("XDG_RUNTIME_DIR", nullptr);
  test_support::scoped_env data("QUILLMARCH_HOME", (file / "home").c_str());
  auto lock = platform::instance_guard::acquire("Quillmarch Tern");
  EXPECT_FALSE(lock.guard.has_value());
  EXPECT_FALSE(lock.held_elsewhere);
  EXPECT_EQ(lock.lock_file, file / "home" / "Quillmarch_Tern.lock");
  EXPECT_EQ(lock.error, ENOTDIR);
}

}  // namespace
