#include "platform/output_root.h"

#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/pending_file.h"
#include "tests/support/shared/as_nobody.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The picked folder, or one above it, renamed away or swapped for a link to a
// folder outside while the scope is alive: outputs, old folders and new ones,
// still land in the folder that was picked (made by the first output here),
// wherever it now stands, and nothing goes through the link.
TEST(OutputRoot, OutputsGoToThePickedFolderAsItWasFirstOpened) {
  struct row {
    const char* name;
    const char* moved;  // the folder renamed or swapped, below the scratch folder
    bool for_a_link;    // swapped for a link to "elsewhere", else renamed away
  };
  const row rows[] = {
      {"picked folder renamed", "top/out", false},
      {"folder above renamed", "top", false},
      {"picked folder swapped for a link", "top/out", true},
      {"folder above swapped for a link", "top", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    const fs::path out = dir.path() / "top" / "out", elsewhere = dir.path() / "elsewhere";
    const fs::path moved = dir.path() / r.moved, away = dir.path() / "away";
    fs::create_directories(elsewhere / "old");
    platform::output_root_scope scope(out);
    ASSERT_FALSE(scope.error());
    std::error_code ec;
    ASSERT_TRUE(platform::make_output_folders(out / "old", ec)) << ec.message();
    ASSERT_TRUE(write_through_door(out / "old" / "a.bin", "a"));

    if (r.for_a_link) {
      fs::create_directory_symlink(elsewhere, away);
      // What the old names lead to once swapped is there: a write by name would succeed.
      if (r.moved == std::string("top")) fs::create_directories(elsewhere / "out" / "old");
      ASSERT_EQ(::renameat2(AT_FDCWD, moved.c_str(), AT_FDCWD, away.c_str(), RENAME_EXCHANGE), 0)
          << std::strerror(errno);
    } else {
      fs::rename(moved, away);
    }
    // "away" is now the folder that was picked (or the one above it).
    const fs::path real = r.moved == std::string("top") ? away / "out" : away;

    EXPECT_TRUE(write_through_door(out / "old" / "b.bin", "b"));
    EXPECT_TRUE(platform::make_output_folders(out / "new" / "deep", ec)) << ec.message();
    EXPECT_TRUE(write_through_door(out / "new" / "deep" / "c.bin", "c"));
    platform::unique_fd d = platform::open_output_file(out / "d.bin", O_WRONLY | O_CREAT, 0666, ec);
    EXPECT_TRUE(d) << ec.message();

    // Removing and renaming go the same way: a file of the same name where the old name leads is left alone.
    const fs::path led_to = r.moved == std::string("top") ? elsewhere / "out" : elsewhere;
    if (r.for_a_link) test_support::write_text(led_to / "old" / "bait.bin", "bait");
    EXPECT_TRUE(write_through_door(out / "old" / "gone.bin", "g"));
    EXPECT_TRUE(platform::remove_output_file(out / "old" / "gone.bin", ec)) << ec.message();
    EXPECT_TRUE(platform::remove_output_file(out / "old" / "bait.bin", ec)) << ec.message();
    EXPECT_TRUE(write_through_door(out / "old" / "moved.bin", "m"));
    EXPECT_TRUE(platform::move_no_replace(out / "old" / "moved.bin", out / "new" / "moved.bin", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(real / "old" / "gone.bin"));
    EXPECT_FALSE(fs::exists(real / "old" / "moved.bin"));
    EXPECT_EQ(read_text(real / "new" / "moved.bin"), "m");
    if (r.for_a_link) {
      EXPECT_EQ(read_text(led_to / "old" / "bait.bin"), "bait");
      fs::remove(led_to / "old" / "bait.bin");
    }

    EXPECT_EQ(read_text(real / "old" / "a.bin"), "a");
    EXPECT_EQ(read_text(real / "old" / "b.bin"), "b");
    EXPECT_EQ(read_text(real / "new" / "deep" / "c.bin"), "c");
    EXPECT_TRUE(fs::is_regular_file(real / "d.bin"));
    // Nothing reached the link's target, and nothing was made again by name.
    std::vector<std::string> outside;
    for (const auto& e : fs::recursive_directory_iterator(elsewhere))
      if (!e.is_directory()) outside.push_back(e.path().string());
    EXPECT_TRUE(outside.empty()) << outside.front();
    EXPECT_FALSE(fs::exists(elsewhere / "new"));
    EXPECT_FALSE(fs::exists(elsewhere / "out" / "new"));
    if (!r.for_a_link) {
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// A picked folder missing when the scope begins is made, at the first output, beneath
// the nearest folder of its path that existed then (opened as named): whatever is
// renamed, swapped or planted on its path meanwhile, outputs land beneath that folder,
// or nowhere with the reason; nothing reaches the link's target.
TEST(OutputRoot, AMissingPickedFolderIsMadeBeneathTheFolderThatWasThere) {
  enum class meanwhile { nothing, parent_swapped, grandparent_renamed, made_by_another, link_planted, file_planted };
  struct row {
    const char* name;
    meanwhile m;
    const char* picked;  // below the scratch folder; "par" and "g/par" exist
    const char* lands;   // where the picked folder is found afterwards; nullptr: made nowhere
    int error;           // every output's reason when it lands nowhere
  };
  const row rows[] = {
      {"two levels missing", meanwhile::nothing, "par/new/out", "par/new/out", 0},
      {"parent swapped for a link", meanwhile::parent_swapped, "par/out", "away/out", 0},
      {"grandparent renamed", meanwhile::grandparent_renamed, "g/par/out", "g2/par/out", 0},
      {"made by another meanwhile", meanwhile::made_by_another, "par/out", "par/out", 0},
      {"a link planted where it is to be made", meanwhile::link_planted, "par/out", nullptr, ELOOP},
      {"a file planted where it is to be made", meanwhile::file_planted, "par/out", nullptr, ENOTDIR},
      // As the kernel reads it: ".." of the link is the link's target's parent.
      {"picked through .. of a link", meanwhile::nothing, "link/../par/out", "elsewhere/par/out", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    const fs::path elsewhere = dir.path() / "elsewhere", out = dir.path() / r.picked;
    fs::create_directories(dir.path() / "par");
    fs::create_directories(dir.path() / "g" / "par");
    fs::create_directories(elsewhere / "out");
    fs::create_directory_symlink(elsewhere / "out", dir.path() / "link");
    platform::output_root_scope scope(out);
    ASSERT_FALSE(scope.error()) << scope.error().message();
    std::error_code ec;
    // Nothing written, nothing made; a look is no write.
    EXPECT_FALSE(platform::open_output_folder(out, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(out));

    switch (r.m) {
      case meanwhile::nothing:
        break;
      case meanwhile::parent_swapped:
        fs::create_directory_symlink(elsewhere, dir.path() / "away");
        ASSERT_EQ(::renameat2(AT_FDCWD, (dir.path() / "par").c_str(), AT_FDCWD, (dir.path() / "away").c_str(),
                              RENAME_EXCHANGE),
                  0)
            << std::strerror(errno);
        break;
      case meanwhile::grandparent_renamed:
        fs::rename(dir.path() / "g", dir.path() / "g2");
        break;
      case meanwhile::made_by_another:
        fs::create_directories(out);
        test_support::write_text(out / "theirs.txt", "t");
        break;
      case meanwhile::link_planted:
        fs::create_directory_symlink(elsewhere, out);
        break;
      case meanwhile::file_planted:
        test_support::write_text(out, "x");
        break;
    }

    const bool made = platform::make_output_folders(out / "sub", ec);
    const int made_error = ec.value();
    const bool written = write_through_door(out / "sub" / "a.bin", "a");
    platform::pending_file b(out / "b.bin");
    if (r.lands) {
      EXPECT_TRUE(made) << ec.message();
      EXPECT_TRUE(written);
      EXPECT_EQ(b.error(), 0);
      EXPECT_EQ(read_text(dir.path() / r.lands / "sub" / "a.bin"), "a");
    } else {
      EXPECT_FALSE(made);
      EXPECT_EQ(made_error, r.error) << std::strerror(made_error);
      EXPECT_FALSE(written);
      EXPECT_EQ(b.error(), r.error) << std::strerror(b.error());
    }
    if (r.m == meanwhile::made_by_another) {
      EXPECT_EQ(read_text(out / "theirs.txt"), "t");
    }
    if (r.m == meanwhile::grandparent_renamed) {
      EXPECT_FALSE(fs::exists(dir.path() / "g")) << "made again by name";
    }
    // Nothing lands anywhere but where the picked path leads.
    const fs::path landed = r.lands ? dir.path() / r.lands : fs::path();
    std::vector<std::string> outside;
    for (const auto& e : fs::recursive_directory_iterator(elsewhere)) {
      const auto rel = e.path().lexically_relative(landed);
      const bool within = r.lands && (rel.empty() || *rel.begin() != "..");
      if (e.path() != elsewhere / "out" && !within && !landed.string().starts_with(e.path().string() + "/"))
        outside.push_back(e.path().string());
    }
    EXPECT_TRUE(outside.empty()) << outside.front();
    if (r.lands && std::string_view(r.lands).starts_with("elsewhere")) {
      EXPECT_FALSE(fs::exists(dir.path() / "par" / "out"));
    }
  }
}

// The picked path is read as the kernel reads it, as ls and cp read it: with lk ->
// deep/inner, "lk/../dd" is deep/dd. What stands at ./dd, the text's reading, is
// neither asked about nor written, whether deep/dd is there yet or made now.
TEST(OutputRoot, ThePickedPathIsReadAsTheKernelReadsIt) {
  struct row {
    const char* name;
    bool deep_dd_there;  // deep/dd exists already, with its own in.bnd
    const char* picked;
    int error;  // the scope's, when the path cannot lead anywhere
  };
  const row rows[] = {
      {"folder there on both readings", true, "lk/../dd", 0},
      {"made on the kernel's reading only", false, "lk/../dd", 0},
      {"a missing folder, then .. of it", false, "lk/../new/../dd", 0},
      {"below a link that leads nowhere", false, "gone/../dd", ENOLINK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    fs::create_directories(dir.path() / "deep" / "inner");
    fs::create_directory_symlink("deep/inner", dir.path() / "lk");
    fs::create_directory_symlink("nowhere", dir.path() / "gone");
    fs::create_directories(dir.path() / "dd");
    test_support::write_text(dir.path() / "dd" / "in.bnd", "text's");
    if (r.deep_dd_there) {
      fs::create_directories(dir.path() / "deep" / "dd");
      test_support::write_text(dir.path() / "deep" / "dd" / "in.bnd", "kernel's");
    }
    const fs::path picked = dir.path() / r.picked;
    const platform::output_root_scope scope(picked);
    EXPECT_EQ(scope.error().value(), r.error) << scope.error().message();
    std::error_code ec;
    struct stat st {};
    const bool seen = platform::output_entry_status(picked / "in.bnd", st, ec);
    if (r.error) {
      EXPECT_FALSE(seen);
      EXPECT_EQ(ec.value(), r.error) << ec.message();
      EXPECT_FALSE(write_through_door(picked / "in.bnd", "new"));
    } else {
      // The question sees the file the write replaces, and only that one.
      EXPECT_EQ(seen, r.deep_dd_there) << ec.message();
      if (seen) {
        struct stat there {};
        ASSERT_EQ(::stat((dir.path() / "deep" / "dd" / "in.bnd").c_str(), &there), 0);
        EXPECT_EQ(st.st_ino, there.st_ino);
      }
      EXPECT_TRUE(platform::make_output_folders(picked, ec)) << ec.message();
      // The picked folder itself is the one the door opened.
      struct stat deep_dd {};
      ASSERT_EQ(::stat((dir.path() / "deep" / "dd").c_str(), &deep_dd), 0);
      EXPECT_TRUE(platform::same_output_file(picked, deep_dd));
      EXPECT_TRUE(write_through_door(picked / "in.bnd", "new"));
      EXPECT_EQ(read_text(dir.path() / "deep" / "dd" / "in.bnd"), "new");
      EXPECT_FALSE(fs::exists(dir.path() / "deep" / "new")) << "made for nothing";
    }
    EXPECT_EQ(read_text(dir.path() / "dd" / "in.bnd"), "text's");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  }
}

// A root that stands but may not be written is said when the scope is asked, before
// any output: another user's folder, a read-only disk. A missing one, or one this
// process may write, is no refusal.
TEST(OutputRoot, AStandingRootThatMayNotBeWrittenIsSaidAtOnce) {
  enum class how { writable, missing, read_only, not_writable };
  struct row {
    const char* name;
    how h;
  };
  const row rows[] = {{"writable", how::writable},
                      {"missing below a writable folder", how::missing},
                      {"read-only", how::read_only},
                      {"another user's", how::not_writable}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::optional<test_support::folder_for_nobody> shared;
    std::optional<scratch_folder> dir;
    if (r.h == how::not_writable) {
      shared.emplace();
      if (!shared->ready()) {
        std::printf("skipped (%s): %s\n", r.name, shared->why().c_str());
        continue;
      }
    } else {
      dir.emplace();
    }
    const fs::path out = (shared ? shared->path() : dir->path()) / "out";
    if (r.h != how::missing) fs::create_directories(out);
    std::optional<test_support::refusing_folder> read_only;
    if (r.h == how::read_only) {
      read_only.emplace(test_support::refusing_folder::read_only(out));
      if (!read_only->ready()) {
        std::printf("skipped (%s): %s\n", r.name, read_only->why().c_str());
        continue;
      }
    }
    auto refusal = [&] { return platform::output_root_scope(out).write_refusal().value(); };
    int why = 0;
    if (r.h == how::not_writable) {
      const test_support::nobody_run run = test_support::as_nobody([&] { return std::to_string(refusal()); });
      if (!run.skipped.empty()) {
        std::printf("skipped (%s): %s\n", r.name, run.skipped.c_str());
        continue;
      }
      ASSERT_TRUE(run.failed.empty()) << run.failed;
      why = std::stoi(run.out);
    } else {
      why = refusal();
    }
    switch (r.h) {
      case how::writable:
      case how::missing:
        EXPECT_EQ(why, 0) << std::strerror(why);
        break;
      case how::read_only:
        EXPECT_TRUE(why == EROFS || why == EACCES) << std::strerror(why);
        break;
      case how::not_writable:
        EXPECT_EQ(why, EACCES) << std::strerror(why);
        break;
    }
  }
}

// The folders a scope made for its root go again when the command wrote nothing after
// all: innermost first, only those it made, each only while it is empty and still the
// folder it made.
TEST(OutputRoot, OnlyTheFoldersMadeForTheRootGoAgain) {
  enum class meanwhile { nothing, file_in_root, file_above, swapped, stood };
  struct row {
    const char* name;
    meanwhile m;
    std::vector<const char*> left;  // what is there afterwards, below the scratch folder
  };
  const row rows[] = {
      {"two made, both go", meanwhile::nothing, {"par"}},
      {"a file in the root", meanwhile::file_in_root, {"par", "par/x", "par/x/y", "par/x/y/f"}},
      {"a file above it", meanwhile::file_above, {"par", "par/x", "par/x/f"}},
      {"the root swapped for another folder", meanwhile::swapped, {"par", "par/x", "par/x/y", "par/x/y2"}},
      {"the root stood", meanwhile::stood, {"par", "par/x", "par/x/y"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    const fs::path out = dir.path() / "par" / "x" / "y";
    fs::create_directories(r.m == meanwhile::stood ? out : dir.path() / "par");
    platform::output_root_scope scope(out);
    std::error_code ec;
    ASSERT_TRUE(platform::make_output_folders(out, ec)) << ec.message();
    switch (r.m) {
      case meanwhile::file_in_root:
        EXPECT_TRUE(write_through_door(out / "f", "f"));
        break;
      case meanwhile::file_above:
        test_support::write_text(dir.path() / "par" / "x" / "f", "f");
        break;
      case meanwhile::swapped:
        fs::rename(out, dir.path() / "par" / "x" / "y2");
        fs::create_directory(out);
        break;
      default:
        break;
    }
    scope.remove_made_folders();
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      left.push_back(e.path().lexically_relative(dir.path()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(r.left.begin(), r.left.end()));
  }
}

// A file moves within the door from the folder as it was picked, whatever its name
// leads to now; a link or a folder in its place is not moved.
TEST(OutputRoot, AFileMovesAsideWithinThePickedFolder) {
  scratch_folder dir;
  const fs::path out = dir.path() / "out", elsewhere = dir.path() / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  test_support::write_text(out / "a.vxr", "mine");
  test_support::write_text(elsewhere / "a.vxr", "theirs");
  fs::create_symlink(elsewhere / "a.vxr", out / "l.vxr");
  fs::create_directories(out / "d.vxr");
  const platform::output_root_scope scope(out);
  fs::rename(out, dir.path() / "moved");
  fs::create_directory_symlink(elsewhere, out);

  std::error_code ec;
  EXPECT_TRUE(platform::move_output_replacing(out / "a.vxr", out / "a.vxr.bad", ec)) << ec.message();
  EXPECT_EQ(read_text(dir.path() / "moved" / "a.vxr.bad"), "mine");
  EXPECT_FALSE(platform::move_output_replacing(out / "l.vxr", out / "l.vxr.bad", ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_FALSE(platform::move_output_replacing(out / "d.vxr", out / "d.vxr.bad", ec));
  EXPECT_EQ(ec, std::errc::is_a_directory);
  EXPECT_EQ(read_text(elsewhere / "a.vxr"), "theirs");
  EXPECT_FALSE(fs::exists(elsewhere / "a.vxr.bad"));
}

// A picked folder that cannot be made or opened: the scope says why, and every
// output beneath it fails with that reason (never "missing"), nothing made.
TEST(OutputRoot, APickedFolderThatCannotBeMadeGivesItsReasonToEveryOutput) {
  enum class how { read_only, not_writable, file, missing_left, dangling_link, below_dangling_link };
  struct row {
    const char* name;
    how h;
  };
  const row rows[] = {{"below a read-only folder", how::read_only},
                      {"below a folder the user may not write", how::not_writable},
                      {"below a file", how::file},
                      {"missing and left so", how::missing_left},
                      {"a link that leads nowhere", how::dangling_link},
                      {"below a link that leads nowhere", how::below_dangling_link}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    // The scope opened as nobody below needs its folders where it can reach them.
    std::optional<test_support::folder_for_nobody> shared;
    if (r.h == how::not_writable) {
      shared.emplace();
      if (!shared->ready()) {
        std::printf("skipped (%s): %s\n", r.name, shared->why().c_str());
        continue;
      }
    }
    const fs::path parent = (shared ? shared->path() : dir.path()) / "parent", out = parent / "out";
    std::optional<test_support::refusing_folder> read_only;
    const fs::path nowhere = dir.path() / "nowhere";
    if (r.h == how::file) {
      test_support::write_text(parent, "x");
    } else if (r.h == how::below_dangling_link) {
      fs::create_directory_symlink(nowhere, parent);
    } else {
      fs::create_directories(parent);
    }
    if (r.h == how::dangling_link) fs::create_directory_symlink(nowhere, out);
    if (r.h == how::read_only) {
      read_only.emplace(test_support::refusing_folder::read_only(parent));
      if (!read_only->ready()) {
        std::printf("skipped (%s): %s\n", r.name, read_only->why().c_str());
        continue;
      }
    }
    // Each output's answer, as numbers: the scope's, the folders', the file's.
    auto answers = [&] {
      const platform::output_root_scope scope(
          out, r.h == how::missing_left ? platform::missing_root::leave : platform::missing_root::make);
      std::error_code ec;
      std::vector<int> v{scope.error().value()};
      platform::make_output_folders(out / "bg", ec);
      v.push_back(ec.value());
      v.push_back(platform::open_output_folder(out, ec) ? 0 : ec.value());
      platform::pending_file f(out / "bg" / "a.bin");
      v.push_back(f.error());
      platform::pending_file g(out / "b.bin");
      v.push_back(g.error());
      return v;
    };
    std::vector<int> got;
    if (r.h == how::not_writable) {
      // Root writes everywhere: the scope is opened as nobody, in a child.
      fs::permissions(parent,
                      fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
      const test_support::nobody_run run = test_support::as_nobody([&] {
        const std::vector<int> v = answers();
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(int));
      });
      if (!run.skipped.empty()) {
        std::printf("skipped (%s): %s\n", r.name, run.skipped.c_str());
        continue;
      }
      ASSERT_TRUE(run.failed.empty()) << run.failed;
      got.resize(5);
      ASSERT_EQ(run.out.size(), got.size() * sizeof(int));
      std::memcpy(got.data(), run.out.data(), run.out.size());
    } else {
      got = answers();
    }
    read_only.reset();
    const int why = got[0];
    switch (r.h) {
      case how::read_only:
        EXPECT_TRUE(why == EROFS || why == EACCES) << std::strerror(why);
        break;
      case how::not_writable:
        EXPECT_EQ(why, EACCES) << std::strerror(why);
        break;
      case how::file:
        EXPECT_EQ(why, ENOTDIR) << std::strerror(why);
        break;
      case how::missing_left:
        EXPECT_EQ(why, ENOENT) << std::strerror(why);
        break;
      case how::dangling_link:
      case how::below_dangling_link:
        // Not "a link inside it": the link is the picked folder, or on its way, and leads to nothing.
        EXPECT_EQ(why, ENOLINK) << std::strerror(why);
        break;
    }
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], why) << i << ": " << std::strerror(got[i]);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  }
}

// What only making the picked folder shows (a file system that makes no folders,
// a link planted where it was to be made) is learnt at the first output that tries:
// from then on the scope tells it, and every output beneath fails with it.
TEST(OutputRoot, WhyThePickedFolderCannotBeMadeIsLearntAtTheFirstOutput) {
  struct row {
    const char* name;
    const char* under;  // a file system of its own, or nullptr: the scratch folder
    int error;
  };
  const row rows[] = {{"under /sys", "/sys", EPERM},
                      {"under /proc", "/proc", ENOENT},
                      {"a link planted where it is to be made", nullptr, ELOOP}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scratch_folder dir;
    const fs::path top = r.under ? fs::path(r.under) / ("qm-picked-" + std::to_string(::getpid())) : dir.path() / "top";
    const fs::path out = top / "out";
    // As root only: another user is refused at the start, as for any folder that may not be written.
    if (r.under && (::geteuid() != 0 || ::faccessat(AT_FDCWD, r.under, W_OK | X_OK, AT_EACCESS) != 0 ||
                    fs::exists(fs::symlink_status(top)))) {
      std::printf("skipped (%s): not root, or %s may not be written\n", r.name, r.under);
      continue;
    }
    const platform::output_root_scope scope(out);
    ASSERT_FALSE(scope.error()) << scope.error().message();
    if (!r.under) fs::create_directory_symlink(dir.path() / "elsewhere", top);

    std::error_code ec;
    EXPECT_FALSE(platform::make_output_folders(out / "bg", ec));
    EXPECT_EQ(ec.value(), r.error) << ec.message();
    EXPECT_EQ(scope.error().value(), r.error) << scope.error().message();
    EXPECT_EQ(platform::current_output_root_error().value(), r.error);
    platform::pending_file f(out / "a.bin");
    EXPECT_EQ(f.error(), r.error) << std::strerror(f.error());
    EXPECT_FALSE(platform::open_output_folder(out, ec));
    EXPECT_EQ(ec.value(), r.error) << ec.message();
    EXPECT_FALSE(fs::exists(top / "out"));
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
  }
  EXPECT_FALSE(platform::current_output_root_error());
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
