/*
 * Writes files through platform::pending_file and write_file_replacing into fresh scratch folders,
 * then judges the outcome by the folder's names, the text and mode of the target, and the error
 * number given. The usual path is construct, check ok(), write through fd(), then commit or let
 * the object go; names listed before the commit show whether a temporary name was in use. The
 * umask and the unnamed-file faults belong to the whole process, so the tests that change them put
 * them back for those that follow. The last test turns to the read and write helpers that work on
 * plain descriptors.
 */
#include "platform/pending_file.h"

#include "platform/fd_io.h"
#include "platform/output_root.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_text;
using test_support::scratch_folder;

// The mask drops the file type bits that stat puts in the same field: a regular file's 0100644
// becomes 0644. Links are followed, so the mode is that of the file behind one.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

bool write_text(const platform::pending_file& f, std::string_view s) {
  return platform::write_all(f.fd(), s.data(), s.size());
}

TEST(PendingFile, TargetAppearsOnlyOnCommitAndTemporaryIsBeside) {
  scratch_folder dir;
  const fs::path target = dir.path() / "out.bin";
  platform::pending_file f(target);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(write_text(f, "whole"));
  EXPECT_FALSE(fs::exists(target));
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(names_in(dir.path()).size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: anything but 0 means the name begins otherwise.
  EXPECT_EQ(names_in(dir.path())[0].rfind(".out.bin.", 0), 0u);
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_text(target), "whole");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(PendingFile, CommitReplacesOrRefusesAnExistingTarget) {
  struct row {
    bool replace;
    bool committed;
    const char* left;
  };
  // The target exists in both rows; only the argument to commit differs.
  for (const row& r : {row{true, true, "new"}, row{false, false, "old"}}) {
    scratch_folder dir;
    const fs::path target = dir.write("t", "old");
    platform::pending_file f(target);
    ASSERT_TRUE(f.ok() && write_text(f, "new"));
    EXPECT_EQ(f.commit(r.replace), r.committed);
    EXPECT_EQ(read_text(target), r.left);
    // The object is still alive here, so it is commit itself that removes the temporary name,
    // after a refusal too, and not the destructor.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"}) << "the temporary file is gone either way";
  }
}

TEST(PendingFile, AbandonedFileLeavesTheOldTargetAsItWas) {
  scratch_folder dir;
  const fs::path target = dir.write("t", "old");
  {
    // The inner block ends without a commit, so the destructor has to drop the half-written file
    // before the checks below.
    platform::pending_file f(target);
    ASSERT_TRUE(f.ok() && write_text(f, "torn"));
  }
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
  // Missing parent folders are not created: the object is made but not ok, and commit on it must
  // return false.
  platform::pending_file missing_folder(dir.path() / "no" / "t");
  EXPECT_FALSE(missing_folder.ok());
  EXPECT_FALSE(missing_folder.commit());
}

TEST(PendingFile, TargetNamesUpToTheLongestTheFileSystemTakesAreWritten) {
  // The temporary name is longer than the target's; it must still fit.
  std::string kana;
  for (int i = 0; i < 85; ++i) kana += "あ";  // three bytes each: 255 bytes
  // A temporary name adds 15 bytes: a dot, ".part-" and eight digits. With 241 bytes that gives
  // 256, the first length past the limit of 255, while 240 would just fit. The kana name reaches
  // the limit in three-byte characters, where a cut at some byte count may fall inside a
  // character.
  for (const std::string& name : {std::string(255, 'a'), std::string(241, 'b'), kana}) {
    scratch_folder dir;
    const fs::path target = dir.path() / name;
    platform::pending_file f(target);
    ASSERT_TRUE(f.ok()) << name.size();
    ASSERT_TRUE(write_text(f, "long"));
    // Nothing has the target's name yet, so a commit that may not replace has to succeed as well.
    ASSERT_TRUE(f.commit(false)) << name.size();
    EXPECT_EQ(read_text(target), "long");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  }
}

TEST(PendingFile, ModeIsTheUmaskedDefaultOrExactlyTheOneAsked) {
  // Named and unnamed files alike.
  scratch_folder dir;
  struct row {
    mode_t umask;
    platform::pending_file_options options;
    mode_t expected;
  };
  // Rows without a mode expect 0666 less the mask: 0666 under 027 gives 0640. Exact rows expect
  // the mode they ask for even where the mask would cut it: 0755 under 027 would otherwise come to
  // 0750.
  const row rows[] = {
      {022, {}, 0644},
      {022, {.mode = 0600, .exact_mode = true, .sync = true}, 0600},
      {022, {.mode = 0644, .exact_mode = true}, 0644},
      {022, {.mode = 0755, .exact_mode = true}, 0755},
      {027, {.unnamed = true}, 0640},
      {027, {.mode = 0600, .exact_mode = true, .sync = true, .unnamed = true}, 0600},
      {027, {.mode = 0755, .exact_mode = true, .unnamed = true}, 0755},
  };
  for (const row& r : rows) {
    // The umask is shared by the whole process, so each round sets it just before the write and
    // restores it at the end.
    const mode_t mask = ::umask(r.umask);
    // The mode is printed in decimal, so 0644 gives "m420". The first and third rows share that
    // name, and the later one replaces the earlier file; the "u" keeps unnamed rows apart from
    // named ones.
    const fs::path target = dir.path() / ("m" + std::to_string(r.expected) + (r.options.unnamed ? "u" : ""));
    EXPECT_TRUE(platform::write_file_replacing(target, "x", 1, r.options));
    EXPECT_EQ(mode_of(target), r.expected) << target;
    ::umask(mask);
  }
}

TEST(PendingFile, PartNamesAreKnownByTheirExactPattern) {
  // The name a real pending file takes, while it is written.
  scratch_folder dir;
  std::string live;
  {
    platform::pending_file f(dir.path() / "savedata013.vxr");
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(names_in(dir.path()).size(), 1u);
    // Copied while the file is still being written; the name leaves the folder when the block
    // ends, but the text is needed for the table below.
    live = names_in(dir.path())[0];
  }
  const std::string long_target(255, 'a');
  std::string long_live;
  {
    platform::pending_file f(dir.path() / long_target);
    ASSERT_TRUE(f.ok());
    // 255 bytes plus the 15 added ones do not fit in a name, so this one cannot hold the whole
    // target. The check must still match it to the full target name.
    long_live = names_in(dir.path())[0];
  }
  struct row {
    std::string name;
    std::string target;
    bool part;
  };
  // A match needs a dot, the target's name, ".part-" and exactly eight lowercase hex digits. Seven
  // or nine digits, capitals and a dash all fail. The row with two leading dots and seven digits
  // has the same 30 bytes as a good name, so length alone cannot decide. An empty target matches
  // nothing, even where the rest fits.
  const row rows[] = {
      {live, "savedata013.vxr", true},
      {long_live, long_target, true},
      {".savedata013.vxr.part-0123abcd", "savedata013.vxr", true},
      {".savedata013.vxr.part-0123abcd", "savedata014.vxr", false},
      {".savedata013.vxr.part-0123abc", "savedata013.vxr", false},
      {".savedata013.vxr.part-0123abcde", "savedata013.vxr", false},
      {".savedata013.vxr.part-0123ABCD", "savedata013.vxr", false},
      {".savedata013.vxr.part-0123abc-", "savedata013.vxr", false},
      {"savedata013.vxr.part-0123abcd", "savedata013.vxr", false},
      {"..savedata013.vxr.part-0123abc", "savedata013.vxr", false},
      {".savedata013.vxr.bad", "savedata013.vxr", false},
      {".savedata013.vxr", "savedata013.vxr", false},
      {"..part-0123abcd", "", false},
  };
  for (const row& r : rows) EXPECT_EQ(platform::is_pending_name_of(r.name, r.target), r.part) << r.name;
}

TEST(PendingFile, WriteFileReplacingSaysWhyItFailed) {
  scratch_folder dir;
  // No errno is -1, so the value shows whether the call wrote to error at all, which a start at 0
  // would not.
  int error = -1;
  EXPECT_FALSE(platform::write_file_replacing(dir.path() / "no" / "t", "x", 1, {}, &error));
  EXPECT_EQ(error, ENOENT);
  const fs::path folder_in_the_way = dir.path() / "d";
  // A folder that is not empty stands at the target, so the failure comes from the target and not
  // from the folder around it.
  fs::create_directories(folder_in_the_way / "inside");
  error = -1;
  EXPECT_FALSE(platform::write_file_replacing(folder_in_the_way, "x", 1, {}, &error));
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"d"});
  error = -1;
  EXPECT_TRUE(platform::write_file_replacing(dir.path() / "t", "x", 1, {}, &error));
  EXPECT_EQ(error, -1) << "untouched on success";
}

// Unnamed while written: a free name is linked to the complete file and no
// temporary name ever shows; every other case ends as the named road does.
TEST(PendingFile, UnnamedFilesTakeAFreeNameAndFallBackToTheTemporaryName) {
  struct row {
    const char* what;
    platform::unnamed_file_faults faults;
    bool target_exists;
    bool replace;
    bool temporary_seen;  // a ".t.part-" name while written
    bool committed;
    const char* left;
  };
  // Each fault is the errno its step is made to fail with. A create fault leads to a temporary
  // name from the start; a fault in the first way of linking leads to the second, and faults in
  // both lead to a copy. Only the create rows show a temporary name while writing, and only the
  // taken name without replace keeps the old text.
  const row rows[] = {
      {"free name", {}, false, true, false, true, "new"},
      {"free name, no replace", {}, false, false, false, true, "new"},
      {"taken name", {}, true, true, false, true, "new"},
      {"taken name, no replace", {}, true, false, false, false, "old"},
      {"no unnamed files", {.create = EOPNOTSUPP}, false, true, true, true, "new"},
      {"no unnamed files, taken name", {.create = EOPNOTSUPP}, true, true, true, true, "new"},
      {"folder refuses unnamed files", {.create = EISDIR}, false, true, true, true, "new"},
      {"linked through /proc", {.link_by_descriptor = ENOENT}, false, true, false, true, "new"},
      {"linked through /proc, taken name", {.link_by_descriptor = EPERM}, true, true, false, true, "new"},
      {"never linked: copied",
       {.link_by_descriptor = ENOENT, .link_through_proc = ENOENT},
       false,
       true,
       false,
       true,
       "new"},
      {"never linked, taken name",
       {.link_by_descriptor = ENOENT, .link_through_proc = ENOENT},
       true,
       true,
       false,
       true,
       "new"},
  };
  const mode_t mask = ::umask(022);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Must come before the file is made. Setting the faults also has to clear what the process
    // learned about linking: the last row follows one where no link worked, yet still expects no
    // temporary name.
    platform::set_unnamed_file_faults(r.faults);
    scratch_folder dir;
    const fs::path target = dir.path() / "t";
    if (r.target_exists) dir.write("t", "old");
    platform::pending_file f(target, {.unnamed = true});
    ASSERT_TRUE(f.ok()) << f.error();
    ASSERT_TRUE(write_text(f, "new"));
    const std::vector<std::string> seen = names_in(dir.path());
    const std::vector<std::string> before =
        r.target_exists ? std::vector<std::string>{"t"} : std::vector<std::string>{};
    if (r.temporary_seen) {
      ASSERT_EQ(seen.size(), before.size() + 1);
      // The temporary name comes first in the list because its leading dot sorts before "t".
      EXPECT_TRUE(platform::is_pending_name_of(seen[0], "t")) << seen[0];
    } else {
      EXPECT_EQ(seen, before);
    }
    EXPECT_EQ(f.commit(r.replace), r.committed);
    EXPECT_EQ(f.error(), r.committed ? 0 : EEXIST);
    EXPECT_EQ(read_text(target), r.left);
    // After a refusal the target is still the file the scratch folder wrote, whose mode is not
    // under test.
    if (r.committed) {
      EXPECT_EQ(mode_of(target), mode_t{0644});
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
  }
  // A process that cannot link unnamed files names the next ones at once.
  {
    platform::set_unnamed_file_faults({.link_by_descriptor = ENOENT, .link_through_proc = ENOENT});
    scratch_folder dir;
    // This write finds out that linking fails and ends as a copy; the next file must then take a
    // temporary name while it is being written, not at its commit.
    EXPECT_TRUE(platform::write_file_replacing(dir.path() / "a", "a", 1, {.unnamed = true}));
    platform::pending_file f(dir.path() / "b", {.unnamed = true});
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(names_in(dir.path()).size(), 2u) << "a temporary name beside a";
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b"}));
  }
  // Later tests ask for unnamed files too and would otherwise run with these faults.
  platform::set_unnamed_file_faults({});
  ::umask(mask);
}

// Where the named road fails, the unnamed one fails alike and for the same reason.
TEST(PendingFile, UnnamedFilesFailWhereTemporaryNamesFailAndForTheSameReason) {
  struct row {
    const char* what;
    std::function<fs::path(const fs::path&)> target_in;  // sets up the picked folder, gives the target
    int error;
  };
  const row rows[] = {
      {"planted link in the member's folder",
       [](const fs::path& out) {
         fs::create_directories(out.parent_path() / "elsewhere");
         // The link is relative to the folder it stands in, so it leads out of the picked folder
         // to one that exists. Following it would let the write succeed; ELOOP shows that it was
         // not followed.
         fs::create_directory_symlink("../elsewhere", out / "bg");
         return out / "bg" / "a.bin";
       },
       ELOOP},
      {"missing folder", [](const fs::path& out) { return out / "no" / "a.bin"; }, ENOENT},
      {"folder in the way",
       [](const fs::path& out) {
         fs::create_directories(out / "a.bin" / "inside");
         return out / "a.bin";
       },
       EISDIR},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const bool unnamed : {false, true}) {
      scratch_folder dir;
      const fs::path out = dir.path() / "out";
      fs::create_directories(out);
      const fs::path target = r.target_in(out);
      // Listed after the set-up, which may itself add names to the folder.
      const std::vector<std::string> before = names_in(out);
      platform::output_root_scope scope(out);
      int error = 0;
      EXPECT_FALSE(platform::write_file_replacing(target, "x", 1, {.unnamed = unnamed}, &error));
      EXPECT_EQ(error, r.error) << "unnamed " << unnamed;
      EXPECT_EQ(names_in(out), before);
      // Only the first row makes this folder; for the others names_in has to give an empty list
      // for a folder that is not there.
      EXPECT_TRUE(names_in(dir.path() / "elsewhere").empty());
    }
  }
  // A read-only folder.
  int errors[2] = {};
  for (const bool unnamed : {false, true}) {
    scratch_folder dir;
    const auto read_only = test_support::refusing_folder::read_only(dir.path());
    if (!read_only.ready()) GTEST_SKIP() << read_only.why();
    EXPECT_FALSE(platform::write_file_replacing(dir.path() / "a.bin", "x", 1, {.unnamed = unnamed}, &errors[unnamed]));
    EXPECT_TRUE(names_in(dir.path()).empty());
  }
  EXPECT_NE(errors[0], 0);
  EXPECT_EQ(errors[1], errors[0]);
}

TEST(FdIo, FullReadsStopOnlyAtTheEndOfTheFile) {
  scratch_folder dir;
  const fs::path p = dir.write("f", "0123456789");
  platform::unique_fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  char buf[16] = {};
  // Size comes before offset: four bytes from offset 6 are "6789". Asking for eight there gives
  // four, since the file ends at 10.
  EXPECT_EQ(platform::pread_full(fd.get(), buf, 4, 6), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(platform::pread_full(fd.get(), buf, 8, 6), 4u);
  // Starts at "012" because the reads at an offset left the file position alone. Of the ten bytes
  // seven then remain, and after those 0 means the end, while -1 means a failure.
  EXPECT_EQ(platform::read_full(fd.get(), buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(platform::read_full(fd.get(), buf, 16), 7);
  EXPECT_EQ(platform::read_full(fd.get(), buf, 16), 0);
  EXPECT_EQ(platform::read_full(-1, buf, 1), -1);
  EXPECT_FALSE(platform::write_all(fd.get(), "x", 1)) << "read-only descriptor";
  EXPECT_TRUE(fd.close());
  EXPECT_FALSE(fd);
}

}  // namespace
