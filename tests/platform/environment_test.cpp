/*
 * Checks where the data folders land and how private they are, who the user is, and how the clocks
 * count. The folder tests set the environment variables first, because the platform calls both
 * look them up and create the folder they return.
 */
#include "platform/environment.h"

#include "platform/clock.h"
#include "tests/support/shared/scoped_env.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {
namespace fs = std::filesystem;

using test_support::scoped_env;

// The mask drops the file type and the set-id and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(Environment, DataFolderComesFromQuillmarchHome) {
  test_support::scratch_folder dir;
  scoped_env home("QUILLMARCH_HOME", (dir.path() / "home").c_str());
  EXPECT_EQ(platform::data_folder(), dir.path() / "home");
  EXPECT_EQ(platform::system_folder(), dir.path() / "home" / "system");
  EXPECT_EQ(platform::temp_folder(), dir.path() / "home" / "temp");
  for (const char* sub : {"system", "temp"}) {
    SCOPED_TRACE(sub);
    EXPECT_TRUE(fs::is_directory(dir.path() / "home" / sub));
    EXPECT_EQ(mode_of(dir.path() / "home" / sub), 0700u);
  }
}

TEST(Environment, DataFolderDefaultsUnderHome) {
  test_support::scratch_folder dir;
  // Cleared because it takes precedence over HOME; a value from the shell running the tests would
  // hide the default.
  scoped_env qm("QUILLMARCH_HOME", nullptr);
  scoped_env home("HOME", dir.path().c_str());
  const fs::path expected = dir.path() / ".local" / "share" / "quillmarch-tern";
  EXPECT_EQ(platform::data_folder(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST(Environment, PrivateFoldersCloseUpWhenFoundOpen) {
  test_support::scratch_folder dir;
  fs::create_directories(dir.path() / "system");
  // An explicit chmod, because the umask would narrow what create_directories gives. Asking for
  // the folder is then enough to close it from 0777 to 0700.
  ASSERT_EQ(::chmod((dir.path() / "system").c_str(), 0777), 0);
  scoped_env home("QUILLMARCH_HOME", dir.path().c_str());
  platform::system_folder();
  EXPECT_EQ(mode_of(dir.path() / "system"), 0700u);
}

TEST(Environment, UserNameAndOwnExecutable) {
  const passwd* pw = ::getpwuid(::geteuid());
  EXPECT_EQ(platform::user_name(), pw ? pw->pw_name : "");
  fs::path exe = platform::own_executable();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "platform_tests");
}

TEST(Clock, SystemClockTellsLocalTimeAndMovesForward) {
  platform::clock& c = platform::system_clock();
  std::time_t now = std::time(nullptr);
  std::tm expected{};
  ::localtime_r(&now, &expected);
  std::tm t = c.local_time();
  // Just the year is compared, as the seconds may tick between the two readings.
  EXPECT_EQ(t.tm_year, expected.tm_year);
  std::uint32_t a = c.now_ms();
  c.sleep_ms(5);
  // The unsigned difference holds across a wrap: from 0xFFFFFFFE to 3 is 5.
  EXPECT_GE(static_cast<std::uint32_t>(c.now_ms() - a), 5u);
}

TEST(Clock, FakeClockMovesOnlyWhenToldAndWraps) {
  platform::simulated_clock c;
  c.advance(0xFFFFFFF0u);
  // Sleeping advances this clock: 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
  c.sleep_ms(0x20);
  EXPECT_EQ(c.now_ms(), 0x10u);
}

}  // namespace
