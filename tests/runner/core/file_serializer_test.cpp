/*
 * Exercises reading game files out of scrambled packs and plain folders, replacing save files, and
 * the in-memory buffers that carry the bytes. A fixture test works in its own temporary tree with
 * a base and a save folder, and reads the log text to see why a call failed. Sources have to be
 * added before anything in the game area can be found; lookups then go through them in order, and
 * the first hit wins. The save and base areas go straight to their folders, and the game area
 * refuses writes. The last two tests need no serializer and work on the buffers alone.
 */
#include "runner/core/file_serializer.h"

#include "runner/core/log.h"
#include "runner/core/pack_format.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::pack_index_line;
using test_support::pack_member;

// Joins the log into one string, so a test can search it without caring how the text was split
// into lines.
struct recording_window : log_target {
  std::string all;
  void append_log(std::string_view text) override { all += text; }
};

class file_serializer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs that run at the same time out of each
    // other's folders.
    root_ = fs::temp_directory_path() / ("vespra_files_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "base");
    fs::create_directories(root_ / "save");
    files_.base_dir = root_ / "base";
    files_.save_dir = root_ / "save";
    // Level 3 lets errors, warnings and reports through. The checks for an empty log would prove
    // little at a lower level.
    log::instance().level = 3;
    log::instance().set_window(&log_);
  }
  void TearDown() override {
    // The log outlives the fixture and holds a pointer to log_, so it is detached before that
    // member is destroyed.
    log::instance().set_window(nullptr);
    log::instance().level = 0;
    fs::remove_all(root_);
  }

  // Returns a marker on failure, so that a failed load can be told from a member without bytes,
  // which gives an empty string.
  std::string load(const char* name, int area = area_game) {
    file_data d;
    if (!files_.load_file_data(d, name, area)) return "<failed>";
    // The loaded data carries the name as it was asked for, not the lowered key: a load of
    // "./BG/Title.BMP" keeps that spelling.
    EXPECT_EQ(d.name.view(), name);
    return std::string(d.view());
  }

  // Writes the index text unchecked, so a table row can be malformed on purpose. Both files are
  // scrambled, as the loader undoes that on reading. Without a data argument an empty data file is
  // still created, which keeps a missing file from hiding the format error under test.
  void write_index(std::string_view plain_index, const std::string& data = "") {
    test_support::write_text(root_ / "base" / "Lump.cpn", test_support::scramble_pack_bytes(std::string(plain_index)));
    test_support::write_text(root_ / "base" / "Lump.dat", test_support::scramble_pack_bytes(data));
  }

  fs::path root_;
  file_serializer files_;
  recording_window log_;
};

TEST_F(file_serializer_test, a_good_pack_loads_every_member) {
  // The last name contains "#", which also divides index entries. It must survive, because a name
  // runs up to "$".
  const std::vector<pack_member> members = {
      {"script.txt", "start"},
      {"bg/title.bmp", "BMPDATA"},
      {"\x95\x5C/\x83\x41.bmp", "kana"},  // CP932 names with trail bytes 0x5C and 'A'
      {"empty.bin", ""},
      {"odd#name", "hash"},
  };
  test_support::write_pack(root_ / "base", members);
  ASSERT_TRUE(files_.add_pack_index("Lump.cpn")) << log_.all;
  for (const auto& m : members) EXPECT_EQ(load(m.name.c_str()), m.bytes) << m.name;
  // The source is described by the index name and its size, then the data file name and its size,
  // both sizes in bytes as they stand on disk.
  EXPECT_EQ(files_.source_info().view(),
            format_string("\"Lump.cpn\",%d,\"Lump.dat\",%d", static_cast<int>(fs::file_size(root_ / "base/Lump.cpn")),
                          static_cast<int>(fs::file_size(root_ / "base/Lump.dat")))
                .view());
  EXPECT_TRUE(log_.all.empty()) << log_.all;
}

struct index_case {
  const char* what;
  std::string plain_index;
  std::string data;
  bool loads;
  const char* log_text;  // a text the log must show, or ""
};

// An index is two header bytes, the data file name closed by "#", then entries of the form
// name$offset*size+ divided by "#". In the first row a$0*2+ and b$2*1+ over the data "xyz" give
// "xy" and "z".
TEST_F(file_serializer_test, pack_index_table) {
  const std::string d = "Lump.dat#";
  // The s suffix keeps the leading zero byte; built from a plain C string this would be empty.
  const std::string hdr = "\x00\x40"s;
  // Numbers may have ten digits and reach 2147483647: ten zeros pass, while 00000000001 is refused
  // for its eleventh digit and 2147483648 for its value. Text between "+" and the next "#" is
  // skipped, but a closing "#" starts an entry that then lacks everything. An entry past the data
  // doesn't fail the index: b$1*5 would need six bytes where two exist, so it only brings a
  // warning.
  const index_case cases[] = {
      {"good", hdr + d + "a$0*2+#b$2*1+", "xyz", true, ""},
      {"first header byte", "\x01\x40"s + d + "a$0*1+", "x", false, "bad format"},
      {"second header byte", "\x00\x41"s + d + "a$0*1+", "x", false, "bad format"},
      {"only the header", hdr, "", false, "bad format"},
      {"no data file separator", hdr + "Lump.dat", "", false, "bad format"},
      {"no entry", hdr + d, "", false, "bad format"},
      {"ends inside a name", hdr + d + "abc", "", false, "bad format"},
      {"ends inside an offset", hdr + d + "a$1", "", false, "bad format"},
      {"ends inside a size", hdr + d + "a$1*2", "", false, "bad format"},
      {"trailing hash", hdr + d + "a$0*1+#", "x", false, "bad format"},
      {"letter in a number", hdr + d + "a$1x*2+", "xyz", false, "bad format"},
      {"eleven digits", hdr + d + "a$00000000001*1+", "xy", false, "bad format"},
      {"above INT32_MAX", hdr + d + "a$2147483648*1+", "x", false, "bad format"},
      {"absolute data file", hdr + "/etc/passwd#a$0*1+", "", false, "bad format"},
      {"data file outside", hdr + "..\\Lump.dat#a$0*1+", "", false, "bad format"},
      {"missing data file", hdr + "Nothing.dat#a$0*1+", "", false, "i/o error"},
      {"trailing junk", hdr + d + "a$0*1+junk#b$0*1+", "x", true, ""},
      {"entry past the data file", hdr + d + "a$0*1+#b$1*5+", "xy", true, "past data file"},
      {"ten digits", hdr + d + "a$0000000000*1+", "x", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new serializer for each row, since a source added by a good row would stay and spoil the
    // count of the next.
    file_serializer files;
    files.base_dir = files_.base_dir;
    log_.all.clear();
    write_index(c.plain_index, c.data);
    EXPECT_EQ(files.add_pack_index("Lump.cpn"), c.loads) << log_.all;
    EXPECT_EQ(files.source_count(), c.loads ? 1u : 0u);
    // An empty log_text is found at position 0 of any string, so rows without an expected message
    // pass here.
    EXPECT_NE(log_.all.find(c.log_text), std::string::npos) << log_.all;
    if (!c.loads) {
      EXPECT_NE(log_.all.find("exception : file serializer::add pack index - "), std::string::npos);
    }
  }
}

TEST_F(file_serializer_test, index_entries_duplicates_empty_digits_and_refused_ranges) {
  // "A" and "a" fold to the same key. Entry z would end at 3 + 9 = 12 in a data file of four
  // bytes. Entry n has no offset digits, which reads as offset 0, so it takes the first two bytes.
  write_index("\x00\x40Lump.dat#A$0*2+#a$2*2+#e$*+#z$3*9+#n$*2+"s, "abcd");
  ASSERT_TRUE(files_.add_pack_index("Lump.cpn"));
  EXPECT_EQ(load("a"), "ab");  // the first of two keys keeps its entry
  EXPECT_EQ(load("e"), "");    // empty digit runs are 0
  EXPECT_EQ(load("n"), "ab");
  EXPECT_EQ(load("z"), "<failed>");  // past the data file: skipped with a warning
  EXPECT_NE(log_.all.find("warning : "), std::string::npos);
}

TEST_F(file_serializer_test, names_are_pack_keys) {
  test_support::write_pack(root_ / "base", {{"bg/title.bmp", "T"}, {"Sub/File.TXT", "F"}});
  ASSERT_TRUE(files_.add_pack_index("Lump.cpn"));
  EXPECT_EQ(load("./BG/Title.BMP"), "T");
  EXPECT_EQ(load("sub/file.txt"), "F");
  EXPECT_FALSE(files_.exists("bg\\title.bmp", area_game));  // a backslash is another key
  // The leading "./" is dropped and ASCII letters are lowered, but 0x41 after 0x83 is half of a
  // character. Lowering it to 0x61 would name a different file.
  EXPECT_EQ(normalize_pack_key("./A/\x83\x41.BMP").view(), "a/\x83\x41.bmp");
  // A single dot without a slash is not a prefix and stays.
  EXPECT_EQ(normalize_pack_key(".").view(), ".");
  // The slash right after 0x95 is taken as the second byte of a pair and left alone; the other two
  // are turned.
  EXPECT_EQ(to_backslash("a/\x95/b/").view(), "a\\\x95/b\\");
}

TEST_F(file_serializer_test, folder_sources_match_components_without_regard_to_case) {
  test_support::write_text(root_ / "base/unpack/BG/Title.bmp", "folder");
  // The name on disk is UTF-8 while the lookup below asks with CP932 bytes, so the folder source
  // has to convert before it compares.
  test_support::write_text(root_ / "base/unpack/表/ア.txt", "kana");
  ASSERT_TRUE(files_.add_pack_index("unpack\\"));
  EXPECT_EQ(load("./bg/title.BMP"), "folder");
  EXPECT_EQ(load("bg\\TITLE.bmp"), "folder");
  EXPECT_EQ(load("\x95\x5C\\\x83\x41.txt"), "kana");
  // Refused for its ".." part, although the path would lead back into the same folder.
  EXPECT_EQ(load("..\\unpack\\bg\\title.bmp"), "<failed>");
  // A folder has no index size and reports -1. The backslash in its name is doubled inside the
  // quotes.
  EXPECT_EQ(files_.source_info().view(), "\"unpack\\\\\",-1");
}

TEST_F(file_serializer_test, packs_come_before_folders_in_lookup_order) {
  test_support::write_pack(root_ / "base", {{"both.txt", "pack"}});
  test_support::write_text(root_ / "base/unpack/both.txt", "folder");
  test_support::write_text(root_ / "base/unpack/only.txt", "first folder");
  test_support::write_text(root_ / "base/unpack2/only.txt", "second folder");
  test_support::write_text(root_ / "base/unpack2/second.txt", "second");
  ASSERT_TRUE(files_.add_pack_index("Lump.cpn"));
  ASSERT_TRUE(files_.add_pack_index("unpack\\"));
  ASSERT_TRUE(files_.add_pack_index("unpack2\\"));
  // The same name exists in the pack and in the first folder; the pack wins, and between the two
  // folders the one added first does.
  EXPECT_EQ(load("both.txt"), "pack");
  EXPECT_EQ(load("only.txt"), "first folder");
  EXPECT_EQ(load("second.txt"), "second");
  EXPECT_EQ(load("none.txt"), "<failed>");
  EXPECT_NE(log_.all.find("exception : file serializer::load file data - i/o error"), std::string::npos);
}

// Loading a member of size zero succeeds and sets the name, but the old bytes and the read
// position remain. A caller that reuses a file_data can't take its contents for the member's.
TEST_F(file_serializer_test, a_size_zero_member_leaves_the_target_as_it_was) {
  test_support::write_pack(root_ / "base", {{"zero", ""}, {"one", "1"}});
  ASSERT_TRUE(files_.add_pack_index("Lump.cpn"));
  file_data d;
  d.assign_text("keep");
  // Moves off position 0, so that a rewind by the load would show in the last check.
  d.seek(2, 0);
  ASSERT_TRUE(files_.load_file_data(d, "zero", area_game));
  EXPECT_EQ(d.name.view(), "zero");
  EXPECT_EQ(d.view(), "keep");
  EXPECT_EQ(d.position(), 2u);
}

TEST_F(file_serializer_test, exists_means_a_regular_file) {
  fs::create_directories(root_ / "base/unpack/dir");
  fs::create_directories(root_ / "save/dir");
  test_support::write_text(root_ / "base/unpack/file", "x");
  ASSERT_TRUE(files_.add_pack_index("unpack\\"));
  EXPECT_FALSE(files_.exists("dir", area_game));
  EXPECT_TRUE(files_.exists("FILE", area_game));
  EXPECT_FALSE(files_.exists("dir", area_save));
  EXPECT_FALSE(files_.exists("unpack", area_base));
  // An empty name would resolve to the base folder itself, which is no regular file.
  EXPECT_FALSE(files_.exists("", area_base));
  file_data d;
  EXPECT_FALSE(files_.load_file_data(d, "dir", area_save));
}

TEST_F(file_serializer_test, a_path_ending_in_trail_byte_5c_is_a_pack_index) {
  // The copied index still names the data file that was written beside the first index, so the
  // member can be read through it.
  std::string index = test_support::read_text(test_support::write_pack(root_ / "base", {{"m", "M"}}).index);
  test_support::write_text(root_ / "base" / "表", index);
  // A name ending in a backslash stands for a folder. Here the last byte 0x5C belongs to a
  // two-byte character, so a test of the last byte alone would add a folder source instead of a
  // pack.
  ASSERT_TRUE(files_.add_pack_index("\x95\x5C"));
  EXPECT_EQ(load("m"), "M");
  EXPECT_FALSE(files_.add_pack_index(""));
}

// Numbering runs on from Lump.cpn to Lump2.cpn and stops at the first gap. Number 3 is absent, so
// Lump4.cpn is not reached, and with packs found the two folders are not added either.
TEST_F(file_serializer_test, game_sources_take_numbered_packs_while_present) {
  test_support::write_pack(root_ / "base", {{"one", "1"}}, "Lump.cpn", "Lump.dat");
  test_support::write_pack(root_ / "base", {{"two", "2"}}, "Lump2.cpn", "Lump2.dat");
  test_support::write_pack(root_ / "base", {{"four", "4"}}, "Lump4.cpn", "Lump4.dat");
  files_.add_game_sources();
  EXPECT_EQ(files_.source_count(), 2u);
  EXPECT_EQ(load("two"), "2");
  EXPECT_EQ(load("four"), "<failed>");
}

TEST_F(file_serializer_test, game_sources_fall_back_to_the_folders) {
  // Neither folder exists on disk here, yet both are added: the fallback doesn't check for them.
  files_.add_game_sources();
  EXPECT_EQ(files_.source_count(), 2u);
  EXPECT_EQ(files_.source_info().view(), "\"unpack\\\\\",-1,\"unpack2\\\\\",-1");
}

TEST_F(file_serializer_test, saves_replace_the_file_whole) {
  file_data d;
  d.put_text("first version");
  ASSERT_TRUE(files_.save_file_data(d, "savedata001.vxr", area_save));
  d.assign_text("second");
  // The second text is shorter than the first, 6 bytes against 13, so writing into the old file
  // without cutting it would leave a tail behind.
  ASSERT_TRUE(files_.save_file_data(d, "savedata001.vxr", area_save));
  EXPECT_EQ(test_support::read_text(root_ / "save/savedata001.vxr"), "second");
  EXPECT_EQ(load("savedata001.vxr", area_save), "second");
  ASSERT_TRUE(files_.save_file_data(d, "base.vxr", 7));  // any other area is the base folder
  EXPECT_TRUE(fs::exists(root_ / "base/base.vxr"));
  std::size_t files_in_save = 0;
  for (auto& e : fs::directory_iterator(root_ / "save")) files_in_save += e.is_regular_file();
  EXPECT_EQ(files_in_save, 1u);  // no temporary file is left behind

  log_.all.clear();
  // A write to the game area or to an empty name is refused without a log line, which is why the
  // log was cleared just before.
  EXPECT_FALSE(files_.save_file_data(d, "x.vxr", area_game));
  EXPECT_FALSE(files_.save_file_data(d, "", area_save));
  EXPECT_TRUE(log_.all.empty());
  // The name would climb out of the save folder; the check after it looks in the parent for a file
  // that must not be there.
  EXPECT_FALSE(files_.save_file_data(d, "..\\escape.vxr", area_save));
  EXPECT_FALSE(fs::exists(root_ / "escape.vxr"));
  // No game names a file with a control character: such a name writes nothing.
  for (const char* name : {"a\x1b]0;PWNED\x07"
                           "b.vxr",
                           "line1\nline2.vxr", "tab\t.vxr", "del\x7f.vxr"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files_.save_file_data(d, name, area_save));
  }
  // Counts entries of any kind, so a temporary file left by one of the refused names would show as
  // well.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "save"), fs::directory_iterator()), 1);
}

TEST_F(file_serializer_test, a_failed_save_leaves_the_previous_file_byte_identical) {
  // The s suffix keeps the bytes from the zero on, which lets the comparison cover the whole file.
  const std::string old_bytes = "old save\r\n\x00\xFF"s;
  test_support::write_text(root_ / "save/savedata002.vxr", old_bytes);
  file_data big;
  big.put_text(std::string(64 * 1024, 'n'));

  // The write fails part-way: the process may not write files above 4 KB.
  struct sigaction ignore {
  }, previous{};
  // Passing the size limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored the write call fails with EFBIG instead, which is the case wanted here.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit is lowered, because an unprivileged process could not raise a lowered hard
  // limit again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = 0;
  const bool saved = files_.save_file_data(big, "savedata002.vxr", area_save, &error);
  // Limit and signal action are put back before the first check, so a failed expectation can't
  // leave the process restricted for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(saved);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(test_support::read_text(root_ / "save/savedata002.vxr"), old_bytes);
  EXPECT_NE(log_.all.find("exception : file serializer::save file data - i/o error"), std::string::npos);
  // One entry remains, so the half-written new file has been removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "save"), fs::directory_iterator()), 1);
}

TEST(file_data, reads_seeks_and_edits) {
  file_data d;
  d.assign_text("abc");
  EXPECT_EQ(d.get_byte(), 'a');
  // The second argument is the origin: 0 the start, 1 the current position, 2 the end. A target
  // outside the data is clamped, so -5 from the start gives 0 and 5 past the end gives 3.
  d.seek(-5, 0);
  EXPECT_EQ(d.position(), 0u);
  d.seek(5, 2);
  EXPECT_EQ(d.position(), 3u);
  EXPECT_EQ(d.get_byte(), -1);
  // From 3 back to 1, so a request for eight bytes gets the two that are left.
  d.seek(-2, 1);
  char buf[8] = {};
  EXPECT_EQ(d.read(buf, 8), 2u);
  EXPECT_STREQ(buf, "bc");
  d.put_byte('d');
  EXPECT_EQ(d.position(), 4u);
  // 0x20 is the bit that separates lower from upper case in ASCII, as in 0x61 and 0x41.
  d.xor_bytes(0x20);
  EXPECT_EQ(d.view(), "ABCD");

  byte_buffer b;
  // The buffer goes through "xxx", "xyxx", "xyxxz", "xxz" and, after the resize, "xxz__". The two
  // edits that return a value give the index where the edit took place.
  b.insert(0, 3, 'x');
  EXPECT_EQ(b.insert_one(1, 'y'), 1u);
  b.push_back('z');
  EXPECT_EQ(b.erase(0, 2), 0u);
  b.resize(5, '_');
  std::string s(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_EQ(s, "xxz__");
  b.insert(1, 0, 'q');
  EXPECT_EQ(b.size(), 5u);
  // Releasing gives up the storage itself, so the capacity falls to 0 and not just the size.
  b.release();
  EXPECT_EQ(b.capacity(), 0u);
}

// Segments read over whatever the buffer held before: longer, shorter or
// nothing; a read past the file's end is false and leaves no old bytes.
TEST(file_data, segments_replace_the_bytes_held_before) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite("0123456789", 1, 10, file.get()), 10u);
  struct row {
    std::string before;
    std::int64_t offset;
    std::uint32_t size;
    bool ok;
    std::string after;
  };
  // A short read still has the size asked for, with zeros after the bytes found: four bytes from
  // offset 8 give "89" and two zeros. From offset 12 there is nothing, so all three are zero. A
  // negative offset is refused before the buffer is touched.
  const std::vector<row> rows = {
      {"", 0, 10, true, "0123456789"},
      {"a longer text than the file", 3, 4, true, "3456"},
      {"ab", 2, 8, true, "23456789"},
      {"", 8, 4, false, std::string("89\0\0", 4)},
      {"previous", 6, 8, false, std::string("6789\0\0\0\0", 8)},
      {"previous", 12, 3, false, std::string(3, '\0')},
      {"kept", -1, 3, false, "kept"},
  };
  for (const row& r : rows) {
    file_data d;
    d.assign_text(r.before);
    // Puts the position off 0 where there is data, so the reset by a load can be seen.
    d.seek(1, 0);
    const std::string what = "at " + std::to_string(r.offset) + " size " + std::to_string(r.size);
    EXPECT_EQ(d.load_segment(file.get(), r.offset, r.size), r.ok) << what;
    EXPECT_EQ(d.view(), r.after) << what;
    if (r.offset >= 0) {
      EXPECT_EQ(d.position(), 0u) << what;
    }
  }
}

}  // namespace
}  // namespace vespra
