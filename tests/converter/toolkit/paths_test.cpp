/*
 * Runs the path helpers against real files in a scratch folder: user name texts, sizes, existence
 * and write probes, folder creation, moves, mask matching and the tree search. Each test builds
 * its own small tree with touch and then checks both the returned status and what is left on disk.
 * The second half matters because probes and refused moves must leave existing files as they were.
 */
#include "converter/toolkit/paths.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/converter/toolkit/toolkit_fixture.h"
#include "tests/support/shared/byte_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using bytes = std::vector<std::uint8_t>;

// The scratch fixture supplies dir_ and at(), which turns a relative name into a path below it.
class paths : public toolkit_test::scratch_test {
 protected:
  // Parent folders are made first, so a nested name can be given in one call.
  void touch(const fs::path& p, std::string_view content = "x") {
    fs::create_directories(p.parent_path());
    write_file(p, bytes(content.begin(), content.end()));
  }
  // Keeps the table's order, so comparing the result checks the sorting as well as the names.
  std::vector<std::string> relative(const qm::find_table& t) {
    std::vector<std::string> r;
    for (const auto& p : t) r.push_back(p.lexically_relative(dir_).string());
    return r;
  }
};

TEST_F(paths, user_name_texts) {
  const std::string name = platform::user_name();
  ASSERT_FALSE(name.empty());  // tests run as a user with a passwd entry
  std::string text = "error: ";
  int flag = 0;
  EXPECT_EQ(qm::append_user_name(text, flag), 1);
  EXPECT_EQ(text, "error: " + name);
  EXPECT_EQ(qm::prefix_user_name(" saw it"), name + " saw it");
  EXPECT_EQ(qm::join_texts("ab", "cd"), "abcd");
  // No fixed result buffers: long texts come back whole.
  const std::string long_text(10'000, 'z');
  EXPECT_EQ(qm::join_texts(long_text, long_text).size(), 20'000u);
}

TEST_F(paths, sizes_and_existence) {
  touch(at("five"), "12345");
  touch(at("empty"), "");
  EXPECT_EQ(qm::get_file_size(at("five")), 5);
  EXPECT_EQ(qm::get_file_size(at("empty")), 0);
  EXPECT_EQ(qm::get_file_size(at("missing")), -1);
  EXPECT_EQ(qm::get_file_size(dir_), -1);  // a folder is not a file
  EXPECT_TRUE(qm::file_exists(at("five")));
  EXPECT_FALSE(qm::file_exists(at("missing")));
  EXPECT_FALSE(qm::file_exists(dir_));
}

TEST_F(paths, probe_path_exists_counts_a_folder_only_with_its_probe_file) {
  touch(at("file.dat"));
  fs::create_directories(at("plain"));
  touch(at("marked/_._"));
  const std::string file = at("file.dat").string();
  EXPECT_TRUE(qm::probe_path_exists(file, file.size()));
  // The length cuts the text before the lookup, so "trailing" is not seen; one byte less asks for
  // "file.da", which does not exist.
  EXPECT_TRUE(qm::probe_path_exists(file + "trailing", file.size()));  // only the first `length` bytes
  EXPECT_FALSE(qm::probe_path_exists(file, file.size() - 1));
  // A length beyond the end of the text takes the whole text. The folder exists but holds no
  // "_._", so it does not count.
  EXPECT_FALSE(qm::probe_path_exists(at("plain").string(), 1000));
  EXPECT_TRUE(qm::probe_path_exists(at("marked").string(), 1000));
  EXPECT_FALSE(qm::probe_path_exists("", 0));
}

TEST_F(paths, probes_never_touch_a_file_of_the_users) {
  // 2 means writable or creatable, 1 means not. The probe works through a file named "_._", which
  // must be gone afterwards unless it was there before.
  EXPECT_EQ(qm::probe_folder_writable(dir_), 2);
  EXPECT_FALSE(fs::exists(at("_._")));
  touch(at("_._"), "mine");
  EXPECT_EQ(qm::probe_folder_writable(dir_), 2);
  EXPECT_EQ(read_file(at("_._")), (bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(qm::probe_folder_writable(at("missing")), 1);

  EXPECT_EQ(qm::probe_file_creatable(at("new.bin")), 2);
  EXPECT_FALSE(fs::exists(at("new.bin")));
  touch(at("old.bin"), "keep");
  // An existing file counts as creatable, yet its content must survive the probe. With "_._" it
  // makes the two entries counted below.
  EXPECT_EQ(qm::probe_file_creatable(at("old.bin")), 2);
  EXPECT_EQ(read_file(at("old.bin")), (bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(qm::probe_file_creatable(at("missing/new.bin")), 1);
  // The folder listing shows only what the test itself made.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  if (::geteuid() != 0) {  // root writes anywhere
    // Mode 0555 takes away the write permission, which root would ignore.
    fs::create_directories(at("locked"));
    ::chmod(at("locked").c_str(), 0555);
    EXPECT_EQ(qm::probe_folder_writable(at("locked")), 1);
    ::chmod(at("locked").c_str(), 0755);
  }
}

TEST_F(paths, make_path_folders_creates_the_folders_and_never_the_name) {
  // The last component is taken as a file name, so only out, a and b become folders.
  EXPECT_EQ(qm::make_path_folders(at("out/a/b/X256.001")), 1);
  EXPECT_TRUE(fs::is_directory(at("out/a/b")));
  EXPECT_FALSE(fs::exists(at("out/a/b/X256.001")));
  EXPECT_EQ(qm::make_path_folders(at("out/a/b/X256.001")), 1);  // existing folders are fine
  // A relative path works from the current folder.
  const auto old = fs::current_path();
  fs::current_path(dir_);
  // "..a" is an ordinary name that merely starts with dots, not a step to the parent folder.
  EXPECT_EQ(qm::make_path_folders("rel/c/..a"), 1);
  // The current folder belongs to the whole process, so it is put back before the checks.
  fs::current_path(old);
  EXPECT_TRUE(fs::is_directory(at("rel/c")));
  EXPECT_FALSE(fs::exists(at("rel/c/..a")));
}

TEST_F(paths, move_file_never_replaces) {
  touch(at("a"), "AAA");
  touch(at("b"), "BB");
  // An existing target refuses the move, and both files keep their content.
  EXPECT_FALSE(qm::move_file(at("a"), at("b")));
  EXPECT_EQ(read_file(at("a")), (bytes{'A', 'A', 'A'}));
  EXPECT_EQ(read_file(at("b")), (bytes{'B', 'B'}));
  EXPECT_TRUE(qm::move_file(at("a"), at("c")));
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_EQ(read_file(at("c")), (bytes{'A', 'A', 'A'}));
  EXPECT_FALSE(qm::move_file(at("missing"), at("d")));
}

TEST_F(paths, mask_matching) {
  struct row {
    const char* name;
    const char* mask;
    bool match;
  };
  // Letter case is ignored, "?" needs exactly one character, and "*.*" also accepts a name without
  // a dot. "*.str" still needs its dot, so "str" fails.
  const row rows[] = {
      {"a.str", "*.str", true}, {"A.STR", "*.str", true}, {"a.str2", "*.str", false}, {"x", "*.*", true},
      {"abc", "a?c", true},     {"ac", "a?c", false},     {"a.b.str", "*.str", true}, {"", "*", true},
      {"str", "*.str", false},  {"aXbXc", "a*b*c", true}, {"ab", "a*b*c", false},
  };
  for (const auto& r : rows) EXPECT_EQ(platform::name_matches(r.name, r.mask), r.match) << r.name << " " << r.mask;
}

TEST_F(paths, find_files_in_tree_levels_order_and_statuses) {
  // Level 0 has no matching file, but a matching folder; level 1 finds files; level 2 is not searched.
  touch(at("root/readme.txt"));
  touch(at("root/b.str/z.str"));
  touch(at("root/b.str/A.str"));
  touch(at("root/a.str/m.str"));
  touch(at("root/a.str/deep.str/never.str"));
  touch(at("root/other/skipped.str"));  // its folder name does not match the mask
  qm::find_table table;
  // The -1 is a marker: a search that fails must leave count alone, as the later status checks
  // show.
  int count = -1;
  EXPECT_EQ(qm::find_files_in_tree(at("root"), &count, "*.str", &table), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(relative(table), (std::vector<std::string>{"root/a.str/m.str", "root/b.str/A.str", "root/b.str/z.str"}));

  // Files at level 0 end the listing after level 0.
  touch(at("flat/2.str"));
  touch(at("flat/1.STR"));
  touch(at("flat/sub.str/3.str"));
  table.clear();
  // Two files match at the top, so sub.str/3.str is not listed.
  EXPECT_EQ(qm::find_files_in_tree(at("flat"), &count, "*.str", &table), 1);
  EXPECT_EQ(relative(table), (std::vector<std::string>{"flat/1.STR", "flat/2.str"}));

  // The "no match" statuses: nothing at level 0, a deeper folder with nothing.
  table.clear();
  count = -1;
  EXPECT_EQ(qm::find_files_in_tree(at("missing"), &count, "*.str", &table), -5);
  // -5 means that neither a file nor a folder matched at the top; -6 below means that a folder
  // matched but held no matching file.
  EXPECT_EQ(qm::find_files_in_tree(at("root/other"), &count, "*.dat", &table), -5);
  fs::create_directories(at("hollow/empty.str"));
  EXPECT_EQ(qm::find_files_in_tree(at("hollow"), &count, "*.str", &table), -6);
  EXPECT_EQ(count, -1);
  // A missing table gives 0, apart from both no-match statuses.
  EXPECT_EQ(qm::find_files_in_tree(at("root"), &count, "*.str", nullptr), 0);
  // With "*" every folder is entered and an empty one is no failure.
  table.clear();
  EXPECT_EQ(qm::find_files_in_tree(at("hollow"), &count, "*", &table), 1);
  EXPECT_EQ(count, 0);
}

}  // namespace
