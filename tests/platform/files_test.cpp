/*
 * Runs the file helpers on real files, links and folders in scratch folders and then looks at the
 * disk, not just at the returned values. Queries, name patterns and listing come first, then the
 * two kinds of move, and last the walk to a folder through links. The failure cases matter most: a
 * move that is refused must leave source and target as they were and say why in its error code.
 * Some cases depend on the machine, such as a second file system or running as root, and are
 * skipped or expect another result without it.
 */
#include "platform/files.h"

#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using test_support::read_text;
using test_support::scratch_folder;

// Links are followed, so a link answers as what it leads to. A size of nullopt sets folders and
// missing names apart from an empty file, whose size is 0.
TEST(Files, ExistsAndSizeTellFilesFromFolders) {
  scratch_folder dir;
  dir.write("five", "12345");
  dir.write("empty", "");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink(dir.path() / "five", dir.path() / "link_to_file");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link_to_folder");

  struct row {
    const char* name;
    bool file;
    bool folder;
    std::optional<std::uint64_t> size;
  };
  const row rows[] = {
      {"five", true, false, 5},
      {"empty", true, false, 0},
      {"sub", false, true, std::nullopt},
      {"link_to_file", true, false, 5},
      {"link_to_folder", false, true, std::nullopt},
      {"missing", false, false, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(platform::file_exists(dir.path() / r.name), r.file);
    EXPECT_EQ(platform::folder_exists(dir.path() / r.name), r.folder);
    EXPECT_EQ(platform::file_size(dir.path() / r.name), r.size);
  }
}

TEST(Files, SizeIsSixtyFourBit) {
  scratch_folder dir;
  auto p = dir.write("big", "");
  // The size is 5368709127 bytes; cut to 32 bits it would read as 1073741831.
  const std::uint64_t size = (std::uint64_t{5} << 30) + 7;  // sparse, so it costs no disk
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
  EXPECT_EQ(platform::file_size(p), size);
}

struct match_case {
  const char* name;
  const char* pattern;
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// match_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const match_case& c, std::ostream* os) { *os << c.name << " ~ " << c.pattern; }

class NameMatches : public ::testing::TestWithParam<match_case> {};

TEST_P(NameMatches, FollowsGlobIgnoringAsciiCase) {
  const auto& c = GetParam();
  EXPECT_EQ(platform::name_matches(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// "*.*" matches a name without a dot, while "*.?*" asks for a real one. "?" takes one character,
// not one byte: 表 is three bytes in UTF-8. A star may have to give characters back, as in
// "bgm*1.*", where it settles on the 0 of bgm01. Case is ignored for ASCII alone, so Ä and ä
// differ.
INSTANTIATE_TEST_SUITE_P(Files, NameMatches,
                         ::testing::Values(match_case{"a.PAK", "*.pak", true}, match_case{"A.pak", "a.PAK", true},
                                           match_case{"a.pak.bak", "*.pak", false}, match_case{"noext", "*.*", true},
                                           match_case{"noext", "*.?*", false}, match_case{"x.ogg", "?.ogg", true},
                                           match_case{"xy.ogg", "?.ogg", false}, match_case{"表.ogg", "?.ogg", true},
                                           match_case{"bgm01.ogg", "bgm*1.*", true},
                                           match_case{"bgm01.ogg", "bgm*2.*", false},
                                           match_case{"aaa", "*a*a*a*", true}, match_case{"aa", "*a*a*a*", false},
                                           match_case{"", "*", true}, match_case{"x", "", false},
                                           match_case{"Ä.txt", "ä.txt", false}));

TEST(Files, ListFolderSortsWithoutCaseAndFiltersByPattern) {
  scratch_folder dir;
  // Names that differ only in case need a file system that tells them apart.
  for (const char* n : {"b.TXT", "A.txt", "c.dat", "noext", "a.txt", "B10.txt"}) dir.write(n, "x");
  fs::create_directory(dir.path() / "D");

  struct row {
    const char* pattern;
    std::vector<std::string> names;
  };
  // Folders are listed along with files. Names equal but for case fall back to byte order, so
  // A.txt precedes a.txt; b.TXT precedes B10.txt because the dot sorts before 1.
  const row rows[] = {
      {"*", {"A.txt", "a.txt", "b.TXT", "B10.txt", "c.dat", "D", "noext"}},
      {"*.*", {"A.txt", "a.txt", "b.TXT", "B10.txt", "c.dat", "D", "noext"}},
      {"*.txt", {"A.txt", "a.txt", "b.TXT", "B10.txt"}},
      {"B*", {"b.TXT", "B10.txt"}},
      {"?.DAT", {"c.dat"}},
      {"*.none", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pattern);
    std::vector<std::string> got;
    for (const auto& p : platform::list_folder(dir.path(), r.pattern)) {
      EXPECT_EQ(p.parent_path(), dir.path());
      got.push_back(p.filename().string());
    }
    EXPECT_EQ(got, r.names);
  }
  // A folder that is not there gives an empty list, the same answer as one without a match.
  EXPECT_TRUE(platform::list_folder(dir.path() / "missing").empty());
}

TEST(Files, MoveNoReplaceMovesOntoAFreeName) {
  scratch_folder dir;
  auto from = dir.write("from", "payload");
  std::error_code ec;
  ASSERT_TRUE(platform::move_no_replace(from, dir.path() / "to", ec)) << ec.message();
  EXPECT_FALSE(ec);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_text(dir.path() / "to"), "payload");
}

TEST(Files, MoveNoReplaceNeverReplaces) {
  scratch_folder dir;
  auto from = dir.write("from", "new");
  auto to = dir.write("to", "old");
  std::error_code ec;
  EXPECT_FALSE(platform::move_no_replace(from, to, ec));
  // Comparing with a std::errc asks for the same condition, so either the system or the generic
  // category will do.
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(read_text(from), "new");
  EXPECT_EQ(read_text(to), "old");
}

TEST(Files, MoveNoReplaceOfAMissingFileFails) {
  scratch_folder dir;
  std::error_code ec;
  EXPECT_FALSE(platform::move_no_replace(dir.path() / "nothing", dir.path() / "to", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir.path() / "to"));
}

TEST(Files, MoveNoReplaceCrossesFileSystems) {
  scratch_folder here;
  // A rename cannot cross file systems, so this case needs two of them to reach the path that
  // copies and then removes the source. The folder's presence is not enough, hence the comparison
  // of device numbers below.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  scratch_folder there("/dev/shm");
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(here.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(there.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";

  auto from = there.write("from", "across");
  auto taken = here.write("taken", "old");
  std::error_code ec;
  // The taken name is tried first: a refusal must come without the source being removed or the
  // target touched.
  EXPECT_FALSE(platform::move_no_replace(from, taken, ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(read_text(from), "across");
  EXPECT_EQ(read_text(taken), "old");

  ASSERT_TRUE(platform::move_no_replace(from, here.path() / "to", ec)) << ec.message();
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_text(here.path() / "to"), "across");
  // Just taken and to may be here; a temporary file left by the copy would make it 3.
  EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()), 2) << "no leftovers";

  // The copy's temporary name must fit beside a target of the longest name.
  auto again = there.write("again", "long");
  // 255 bytes is the longest file name on common Linux file systems, so a temporary name made by
  // adding to the target's would not fit.
  const fs::path longest = here.path() / std::string(255, 'n');
  ASSERT_TRUE(platform::move_no_replace(again, longest, ec)) << ec.message();
  EXPECT_FALSE(fs::exists(again));
  EXPECT_EQ(read_text(longest), "long");
  EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()), 3) << "no leftovers";

  // A link in the source's place is not followed: what it leads to is neither copied nor removed.
  auto bait = there.write("bait", "outside");
  fs::create_symlink(bait, there.path() / "link");
  EXPECT_FALSE(platform::move_no_replace(there.path() / "link", here.path() / "from-link", ec));
  // This is ELOOP, the error that open gives for a link when told not to follow it.
  EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
  EXPECT_FALSE(fs::exists(here.path() / "from-link"));
  EXPECT_EQ(read_text(bait), "outside");
  EXPECT_TRUE(fs::is_symlink(there.path() / "link"));
  EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()), 3) << "no leftovers";
}

// What a replacing move leaves at each name, for each thing that may hold the target's name.
TEST(Files, MoveReplacingTakesTheNameOrLeavesBothAsTheyWere) {
  // What already has the target's name before the move; link points to a file beside it, whose
  // text shows whether the move wrote through the link.
  enum class held { nothing, file, link, folder };
  const struct {
    const char* name;
    bool from_exists;
    held at_target;
    bool moved;
    std::errc error;
  } rows[] = {
      {"free_name", true, held::nothing, true, {}},
      {"older_file", true, held::file, true, {}},
      {"link_replaced_not_followed", true, held::link, true, {}},
      {"folder_stays", true, held::folder, false, std::errc::is_a_directory},
      {"nothing_to_move", false, held::file, false, std::errc::no_such_file_or_directory},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    const fs::path from = dir.path() / "from";
    const fs::path to = dir.path() / "to";
    const fs::path other = dir.write("other", "elsewhere");
    if (r.from_exists) dir.write("from", "newest");
    if (r.at_target == held::file) dir.write("to", "older");
    if (r.at_target == held::link) fs::create_symlink(other, to);
    if (r.at_target == held::folder) {
      fs::create_directory(to);
      // The file inside makes the folder non-empty and later shows that its contents were kept.
      dir.write("to/inside", "kept");
    }
    std::error_code ec;
    EXPECT_EQ(platform::move_replacing(from, to, ec), r.moved);
    // Both sides are error codes here, so the category must match as well as the number: a failure
    // has to be in the generic category, and a success has to leave the code cleared.
    EXPECT_EQ(ec, r.moved ? std::error_code() : std::make_error_code(r.error));
    EXPECT_EQ(read_text(other), "elsewhere");
    if (r.moved) {
      EXPECT_FALSE(fs::exists(from));
      // Reading the text alone would not tell a replaced link from one that was followed, since
      // the read goes through links too.
      EXPECT_FALSE(fs::is_symlink(to));
      EXPECT_EQ(read_text(to), "newest");
    } else if (r.at_target == held::folder) {
      EXPECT_EQ(read_text(from), "newest");
      EXPECT_EQ(read_text(to / "inside"), "kept");
    } else {
      // The remaining case is the missing source, where the older file must survive the failed
      // move.
      EXPECT_EQ(read_text(to), "older");
    }
  }
}

// A folder walked from "/" one name at a time follows the links of root and of
// this user, wherever they lead (a link to a link, ".." after one), never another
// user's; a loop ends, and so does a path through a file.
TEST(Files, AFolderIsReachedThroughNoLinkButRootsAndOurOwn) {
  scratch_folder dir;
  // With links in the scratch path itself resolved, the rows meet just the links made below, and
  // the reported link path can be compared as text.
  const fs::path d = fs::canonical(dir.path());
  fs::create_directories(d / "real" / "sub");
  fs::create_directories(d / "other");
  fs::create_directory_symlink(d / "real", d / "absolute");
  fs::create_directory_symlink("real/sub", d / "relative");
  // From real/sub, ".." leads to real, so up/sub is real/sub. Folding "relative/.." as text would
  // give the scratch folder instead, which has no sub.
  fs::create_directory_symlink("relative/..", d / "up");
  fs::create_directory_symlink(d / "absolute", d / "chain");
  fs::create_directory_symlink("loop", d / "loop");
  // Given to another user below when the test runs as root. That lchown changes the link and not
  // the folder it leads to; without root the link stays ours and must be followed.
  fs::create_directory_symlink(d / "other", d / "theirs");
  dir.write("file", "x");
  // Only root can give a link to another user.
  const bool foreign = ::geteuid() == 0 && ::lchown((d / "theirs").c_str(), 65534, 65534) == 0;
  struct row {
    const char* name;
    fs::path folder;
    fs::path lands;  // empty: not reached
    int error;
  };
  // A relative path is refused with EINVAL, even though real exists in the scratch folder, since
  // the walk starts at the root.
  const row rows[] = {
      {"plain", d / "real" / "sub", d / "real" / "sub", 0},
      {"through an absolute link", d / "absolute" / "sub", d / "real" / "sub", 0},
      {"a relative link", d / "relative", d / "real" / "sub", 0},
      {".. after a link", d / "up" / "sub", d / "real" / "sub", 0},
      {"a link to a link", d / "chain" / "sub", d / "real" / "sub", 0},
      {"a loop", d / "loop" / "sub", {}, ELOOP},
      {"below a file", d / "file" / "sub", {}, ENOTDIR},
      {"missing", d / "gone" / "sub", {}, ENOENT},
      {"a relative path", "real", {}, EINVAL},
      {"another user's link", d / "theirs", foreign ? fs::path() : d / "other", foreign ? EPERM : 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const platform::trusted_folder got = platform::open_folder_trusting_own_links(r.folder);
    EXPECT_EQ(got.error, r.error) << std::strerror(got.error);
    // A descriptor comes back exactly when the row names a landing place. It has to be an ASSERT,
    // as the checks below use the descriptor.
    ASSERT_EQ(static_cast<bool>(got.fd), !r.lands.empty());
    if (got.fd) {
      struct stat st {
      }, want{};
      // The open descriptor is asked, not the path, so the inode shows where the walk really
      // ended.
      ASSERT_EQ(::fstat(got.fd.get(), &st), 0);
      ASSERT_EQ(::stat(r.lands.c_str(), &want), 0);
      EXPECT_EQ(st.st_ino, want.st_ino);
    }
    // A refusal for ownership also names the link and its owner's user id; other outcomes leave
    // the link's name empty.
    if (r.error == EPERM) {
      EXPECT_EQ(got.foreign_link, (d / "theirs").string());
      EXPECT_EQ(got.link_owner, 65534u);
    } else {
      EXPECT_EQ(got.foreign_link, "");
    }
  }
  if (!foreign) std::printf("skipped (another user's link): only root can give a link to another user\n");
}

}  // namespace
