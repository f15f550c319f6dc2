#include "platform/output_root.h"

#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/pending_file.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {
namespace fs = std::filesystem;
using test_support::read_text;
using test_support::scratch_folder;

bool write_through_door(const fs::path& target, std::string_view bytes) {
  platform::pending_file f(target);
  return f.ok() && platform::write_all(f.fd(), bytes.data(), bytes.size()) && f.commit();
}

// A planted link below the picked folder must not carry an output elsewhere,
// whichever way the output is made; the picked folder itself may be a link.
TEST(OutputRoot, NoOutputPassesThroughALinkBelowThePickedFolder) {
  scratch_folder dir;
  const fs::path out = dir.path() / "out", elsewhere = dir.path() / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere / "deep");
  fs::create_directory_symlink("../elsewhere", out / "bg");
  platform::output_root_scope scope(out);

  EXPECT_FALSE(write_through_door(out / "bg" / "a.bin", "x"));
  std::error_code ec;
  EXPECT_FALSE(platform::make_output_folders(out / "bg" / "deep" / "more", ec));
  EXPECT_FALSE(platform::open_output_file(out / "bg" / "b.bin", O_WRONLY | O_CREAT, 0666, ec));
  // A link as the file itself is not followed either.
  fs::create_symlink("../elsewhere/target", out / "c.bin");
  EXPECT_FALSE(platform::open_output_file(out / "c.bin", O_WRONLY | O_CREAT, 0666, ec));
  EXPECT_TRUE(fs::is_empty(elsewhere / "deep"));
  EXPECT_FALSE(fs::exists(elsewhere / "a.bin"));
  EXPECT_FALSE(fs::exists(elsewhere / "target"));

  // Real folders below it work, made on the way.
  ASSERT_TRUE(platform::make_output_folders(out / "cg" / "sub", ec)) << ec.message();
  EXPECT_TRUE(write_through_door(out / "cg" / "sub" / "a.bin", "ok"));
  EXPECT_EQ(read_text(out / "cg" / "sub" / "a.bin"), "ok");
}

TEST(OutputRoot, ThePickedFolderMayItselfBeALink) {
  scratch_folder dir;
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink("real", dir.path() / "picked");
  platform::output_root_scope scope(dir.path() / "picked/");
  std::error_code ec;
  ASSERT_TRUE(platform::make_output_folders(dir.path() / "picked" / "a" / "b", ec)) << ec.message();
  EXPECT_TRUE(write_through_door(dir.path() / "picked" / "a" / "b" / "m.bin", "m"));
  EXPECT_EQ(read_text(dir.path() / "real" / "a" / "b" / "m.bin"), "m");
}

TEST(OutputRoot, OutsideTheRootAndWithoutOneOutputsAreMadeAsNamed) {
  scratch_folder dir;
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink("linked", dir.path() / "via");
  EXPECT_TRUE(write_through_door(dir.path() / "via" / "x.bin", "1"));
  {
    platform::output_root_scope scope(dir.path() / "other");
    EXPECT_TRUE(write_through_door(dir.path() / "via" / "y.bin", "2"));
  }
  EXPECT_FALSE(platform::current_output_root().has_value());
  EXPECT_EQ(read_text(dir.path() / "linked" / "y.bin"), "2");
}

TEST(OutputRoot, AnEmptyRootIsTheCurrentFolder) {
  scratch_folder dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    platform::output_root_scope scope("");
    EXPECT_TRUE(write_through_door("here.bin", "h"));
  }
  fs::current_path(before);
  EXPECT_EQ(read_text(dir.path() / "here.bin"), "h");
}

TEST(OutputRoot, ScopesNestAndRestore) {
  scratch_folder dir;
  platform::output_root_scope outer(dir.path() / "a");
  {
    platform::output_root_scope inner(dir.path() / "b/./c/..");
    EXPECT_EQ(platform::current_output_root(), fs::path(dir.path() / "b/"));
  }
  EXPECT_EQ(platform::current_output_root(), dir.path() / "a");
}

TEST(PendingFileErrors, SayWhyInErrno) {
  scratch_folder dir;
  platform::pending_file missing(dir.path() / "no" / "such" / "x");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), ENOENT);
  fs::create_directories(dir.path() / "ro");
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {  // root writes anyway
    platform::pending_file ro(dir.path() / "ro" / "x");
    EXPECT_FALSE(ro.ok());
    EXPECT_EQ(ro.error(), EACCES);
  }
  fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}

// An output in a folder that could not be made is told why the folder could not be
// (a read-only disk), not that it is missing; within a picked folder and without one.
TEST(PendingFileErrors, AFolderThatCouldNotBeMadeGivesItsReason) {
  for (const bool scoped : {true, false}) {
    SCOPED_TRACE(scoped ? "beneath the picked folder" : "without one");
    scratch_folder dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const auto read_only = test_support::refusing_folder::read_only(out);
    if (!read_only.ready()) GTEST_SKIP() << read_only.why();
    std::optional<platform::output_root_scope> scope;
    if (scoped) scope.emplace(out);
    std::error_code made;
    EXPECT_FALSE(platform::make_output_folders(out / "bg" / "sub", made));
    ASSERT_TRUE(made);
    EXPECT_NE(made, std::errc::no_such_file_or_directory);
    platform::pending_file f(out / "bg" / "sub" / "a.bin");
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.error(), made.value()) << std::strerror(f.error());
    // A folder nobody tried to make is simply missing.
    platform::pending_file g(out / "other" / "a.bin");
    EXPECT_EQ(g.error(), ENOENT);
  }
}

TEST(OpenRegularForReading, RefusesWhatIsNotARegularFileWithoutBlocking) {
  scratch_folder dir;
  const fs::path file = dir.write("f", "abc"), fifo = dir.path() / "p", sock = dir.path() / "s";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.native().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  std::error_code ec;
  auto fd = platform::open_regular_for_reading(file, ec);
  ASSERT_TRUE(fd);
  char buf[4] = {};
  EXPECT_EQ(platform::read_full(fd.get(), buf, 4), 3);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);

  struct row {
    fs::path p;
    std::errc why;
  };
  for (const row& r : {row{fifo, std::errc::invalid_argument}, row{sock, std::errc::no_such_device_or_address},
                       row{"/dev/null", std::errc::invalid_argument}, row{dir.path(), std::errc::is_a_directory},
                       row{dir.path() / "missing", std::errc::no_such_file_or_directory}}) {
    EXPECT_FALSE(platform::open_regular_for_reading(r.p, ec)) << r.p;
    EXPECT_EQ(ec, r.why) << r.p;
  }
  ::close(s);
}

}  // namespace
