/*
 * Runs the start-up code against real files in a scratch folder and checks what ends up on disk,
 * in the log and in the loaded state. The fixture gives each test an empty base and save folder, a
 * log window that records text and a clock set by hand. Folder options and pack sources are
 * checked first, then how documents are stamped, loaded and replaced. Most document tests follow
 * one path: write a damaged file, load it through document_files, see that nothing moved yet, then
 * save through the same object and find the old bytes under the ".bad" name.
 */
#include "platform/clock.h"
#include "runner/app/save_files.h"
#include "runner/app/start_up_sources.h"
#include "runner/core/file_data.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/read_flags.h"
#include "runner/core/script_defaults.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/core/xml.h"
#include "tests/support/runner/local_time.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

// Text only accumulates here. A test that loops over rows has to clear it between them, or a
// search would succeed on the message of an earlier row.
struct recording_window : log_target {
  std::string all;
  void append_log(std::string_view text) override { all += text; }
};

// GoogleTest builds a new fixture for each test, so folders, sources and recorded log start fresh.
// Rows looped over inside one test share them, and those loops reset by hand what matters.
class start_up_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base());
    fs::create_directories(save());
    files_.base_dir = base();
    files_.save_dir = save();
    // The log is a single instance for the whole process, so level and window outlast the test
    // unless TearDown puts them back.
    log::instance().level = 3;
    log::instance().set_window(&log_);
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the log lets go of log_ while
    // it still exists.
    log::instance().set_window(nullptr);
    log::instance().level = 0;
  }
  fs::path base() const { return scratch_.path() / "base"; }
  fs::path save() const { return scratch_.path() / "save"; }

  // Declared first and therefore destroyed last: the folder outlives the members that work on
  // files in it.
  test_support::scratch_folder scratch_;
  file_serializer files_;
  recording_window log_;
  platform::simulated_clock clock_;
};

// The rows fix the option rules: names match in either case, one pair of surrounding quotes comes
// off, a missing final slash is added, unknown arguments are skipped and the last of a repeated
// option wins. An option with no value or an empty one leaves the default "/r/". A value of two
// bare quotes is not empty: it is kept as it stands and gets its slash.
TEST_F(start_up_test, folder_options) {
  const struct {
    std::vector<std::string> arguments;
    std::string base;
    std::string save;
  } cases[] = {
      {{"vespra"}, "/r/", "/r/"},
      {{"vespra", "--BASE_DIR", "\"/t/g\""}, "/t/g/", "/r/"},
      {{"vespra", "--base_dir", "'/t/g/'", "--Save_Dir", "/s"}, "/t/g/", "/s/"},
      {{"vespra", "--save_dir"}, "/r/", "/r/"},
      {{"vespra", "--save_dir", ""}, "/r/", "/r/"},
      {{"vespra", "--save_dir", "\"\""}, "/r/", "\"\"/"},
      {{"vespra", "other", "--base_dir", "/b", "--base_dir", "/c"}, "/c/", "/r/"},
  };
  for (const auto& c : cases) {
    // The same files_ serves all rows. The third row sets "/t/g/" and "/s/" and the fourth expects
    // "/r/" twice, so each call has to set both folders and not just the ones named.
    EXPECT_TRUE(apply_folder_options(c.arguments, "/r/", files_));
    EXPECT_EQ(files_.base_dir.string(), c.base) << c.arguments.back();
    EXPECT_EQ(files_.save_dir.string(), c.save) << c.arguments.back();
  }
}

// Without its own folder the runner has no default for either folder: both
// must be named, and neither becomes "/".
TEST_F(start_up_test, folder_options_without_the_runner_folder) {
  // The result is true only where both options carry a value; an option that is last on the line
  // or followed by an empty string counts as not named.
  const struct {
    std::vector<std::string> arguments;
    bool known;
  } cases[] = {
      {{"vespra"}, false},
      {{"vespra", "--base_dir", "/b"}, false},
      {{"vespra", "--save_dir", "/s"}, false},
      {{"vespra", "--base_dir", "/b", "--save_dir", ""}, false},
      {{"vespra", "--base_dir", "/b", "--save_dir"}, false},
      {{"vespra", "--base_dir", "/b", "--SAVE_DIR", "'/s'"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.size());
    EXPECT_EQ(apply_folder_options(c.arguments, "", files_), c.known);
    // Adding a final slash to an empty default would give "/", the root of the file system, so an
    // empty folder must not go through that step.
    EXPECT_NE(files_.base_dir, "/");
    EXPECT_NE(files_.save_dir, "/");
    if (c.known) {
      EXPECT_EQ(files_.base_dir, "/b/");
      EXPECT_EQ(files_.save_dir, "/s/");
    }
  }
  // The folder is everything up to and including the last slash. A program path that is empty
  // gives an empty folder, the same default the rows above pass in.
  EXPECT_EQ(runner_folder_of("/opt/game/vespra"), "/opt/game/");
  EXPECT_EQ(runner_folder_of("/vespra"), "/");
  EXPECT_EQ(runner_folder_of(""), "");
}

// The save folder is made with the folders above it; what stands in the way
// is said by its errno, and nothing in the way is changed. A link that leads
// nowhere, at its name or above it, is said as such; no folder is made there.
TEST_F(start_up_test, the_save_folder_is_made_or_why_not_is_said) {
  test_support::write_text(scratch_.path() / "plain", "not a folder");
  fs::create_directories(scratch_.path() / "kept");
  test_support::write_text(scratch_.path() / "kept" / "vespra.vxr", "kept");
  // A relative link target is resolved from the folder the link stands in, so "link" leads to the
  // "kept" folder beside it and "dangling" to a "nowhere" that does not exist.
  fs::create_symlink("kept", scratch_.path() / "link");
  fs::create_symlink("nowhere", scratch_.path() / "dangling");
  fs::create_directories(scratch_.path() / "locked");
  // The expected errno tells the cases apart: ENOTDIR when a parent is a file, EEXIST when the
  // name itself is one, with or without the final slash, and ENOLINK for a dangling link at either
  // place.
  const struct {
    const char* what;
    fs::path folder;
    int error;
  } cases[] = {
      {"an existing folder", scratch_.path() / "kept/", 0},
      {"a link to a folder", scratch_.path() / "link/", 0},
      {"two levels missing", scratch_.path() / "new" / "deeper/", 0},
      {"under a file", scratch_.path() / "plain" / "sub/", ENOTDIR},
      {"a file", scratch_.path() / "plain/", EEXIST},
      {"a file without the slash", scratch_.path() / "plain", EEXIST},
      {"a link that leads nowhere", scratch_.path() / "dangling/", ENOLINK},
      {"under a link that leads nowhere", scratch_.path() / "dangling" / "sub/", ENOLINK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Constructing the object is what makes the folder; error() then reports how it went, with 0
    // for a folder that is ready.
    EXPECT_EQ(save_folder(c.folder).error(), c.error);
    // is_directory follows links, so the link to "kept" counts as a folder, while the dangling one
    // and the paths through a file give false.
    EXPECT_EQ(fs::is_directory(c.folder), c.error == 0);
  }
  EXPECT_EQ(test_support::read_text(scratch_.path() / "kept" / "vespra.vxr"), "kept");
  EXPECT_EQ(test_support::read_text(scratch_.path() / "plain"), "not a folder");
  // Creating folders through the dangling link would have made its target, so the target's absence
  // shows that the link was not followed.
  EXPECT_FALSE(fs::exists(scratch_.path() / "nowhere"));

  // A folder that takes no writes: EROFS as root (a read-only mount), EACCES otherwise;
  // below it nothing can be made, and standing it is refused as it is.
  const auto locked = test_support::refusing_folder::read_only(scratch_.path() / "locked");
  // Not every system lets the test set up such a folder. The checks above have already run by
  // then; only the rest is skipped.
  if (!locked.ready()) GTEST_SKIP() << locked.why();
  const save_folder below(scratch_.path() / "locked" / "save" / "deeper/");
  EXPECT_TRUE(below.error() == EROFS || below.error() == EACCES) << below.error();
  // Both objects here report an error, and standing() separates them: false where the folder could
  // not be made, true where it exists but takes no writes.
  EXPECT_FALSE(below.standing());
  EXPECT_TRUE(test_support::names_in(scratch_.path() / "locked").empty());
  const save_folder standing(scratch_.path() / "locked/");
  EXPECT_TRUE(standing.error() == EROFS || standing.error() == EACCES) << standing.error();
  EXPECT_TRUE(standing.standing());
}

// Lump3.cpn stands beside Lump.cpn with no Lump2.cpn between them. Only one source is added, and
// the name inside the third pack is not found.
TEST_F(start_up_test, numbered_packs_follow_lump_cpn_only) {
  test_support::write_pack(base(), {{"one", "1"}}, "Lump.cpn", "Lump.dat");
  test_support::write_pack(base(), {{"three", "3"}}, "Lump3.cpn", "Lump3.dat");
  add_start_sources(files_);
  EXPECT_EQ(files_.source_count(), 1u);
  EXPECT_TRUE(files_.exists("one", area_game));
  EXPECT_FALSE(files_.exists("three", area_game));
}

// Without Lump.cpn a numbered pack is not opened even though its index is there; two folder
// sources are added in its place.
TEST_F(start_up_test, lump2_without_lump_gives_the_folders) {
  test_support::write_pack(base(), {{"two", "2"}}, "Lump2.cpn", "Lump2.dat");
  test_support::write_unpack_folder(base(), {{"script.txt", "x"}});
  add_start_sources(files_);
  EXPECT_EQ(files_.source_count(), 2u);
  EXPECT_TRUE(files_.exists("script.txt", area_game));
  EXPECT_FALSE(files_.exists("two", area_game));
}

// An index that cannot be read must stop the start with code 1; passing over it in favour of the
// folders would hide a damaged game.
TEST_F(start_up_test, a_broken_lump_is_generic_error) {
  test_support::write_text(base() / "Lump.cpn", "not an index");
  try {
    add_start_sources(files_);
    // FAIL records the failure and returns from the test, so it does not land in the handler
    // below.
    FAIL() << "no exception";
  } catch (const tumult_exception& e) {
    EXPECT_EQ(e.code(), 1);
  }
}

TEST_F(start_up_test, documents_are_stamped_with_time_and_sources) {
  test_support::write_unpack_folder(base(), {{"script.txt", "x"}});
  // Sources come before the save because the document's info is compared with source_info() at the
  // end.
  add_start_sources(files_);
  // A clock set by hand makes the stamps exact: 2024, 1, 2 becomes "2024-01-02" and 3, 4, 5
  // becomes "03:04:05", each part padded to two digits.
  clock_.set_local_time(test_support::local_time(2024, 1, 2, 3, 4, 5));
  document_files documents(files_, clock_);
  xml d;
  d.kind = "profile";
  ASSERT_TRUE(documents.save_document(system_file_name(), d));
  xml back;
  ASSERT_TRUE(documents.load_document(system_file_name(), back));
  EXPECT_EQ(back.date.view(), "2024-01-02");
  EXPECT_EQ(back.time.view(), "03:04:05");
  EXPECT_EQ(back.info, files_.source_info());
  // Slot numbers are padded to three digits, so slot 7 gives "007".
  EXPECT_EQ(slot_file_name(7).view(), "savedata007.vxr");
}

// An empty file, plain garbage and a well-formed document of the wrong kind are treated alike:
// loading succeeds with a usable profile, and the file waits on disk for the next save.
TEST_F(start_up_test, a_system_file_that_is_not_a_profile_is_absent_and_moved_aside_once) {
  for (const std::string bytes : {"", "garbage",
                                  "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<vespra>\n"
                                  "<kind>readflag</kind>\n</vespra>\n"}) {
    SCOPED_TRACE(bytes);
    test_support::write_text(save() / "vespra.vxr", bytes);
    test_support::write_text(save() / "vespra.vxr.bad", "older");
    system state;
    state.global_system[ids::log_level] = script_value::from_integer(2);
    document_files documents(files_, clock_);
    xml d;
    ASSERT_TRUE(documents.load_system_document(system_file_name(), d, state));
    EXPECT_EQ(d.kind.view(), "profile");
    EXPECT_NE(log_.all.find("vespra.vxr"), std::string::npos);
    // Loading must leave an earlier ".bad" alone; it is replaced only when the damaged file is
    // about to be overwritten.
    EXPECT_EQ(test_support::read_text(save() / "vespra.vxr.bad"), "older");

    xml written;
    written.kind = "profile";
    ASSERT_TRUE(documents.save_document(system_file_name(), written));
    EXPECT_EQ(test_support::read_text(save() / "vespra.vxr.bad"), bytes);
    ASSERT_TRUE(documents.save_document(system_file_name(), written));
    // The move happens once per bad load. Moving again at the second save would put the good
    // document from the first save over the damaged bytes that are meant to be kept.
    EXPECT_EQ(test_support::read_text(save() / "vespra.vxr.bad"), bytes);
    log_.all.clear();
  }
}

// The counterpart of the damaged cases: a profile that loads properly is rewritten with no ".bad"
// file and without a word in the log.
TEST_F(start_up_test, a_good_system_file_is_read_and_kept) {
  system state;
  state.global_system[ids::sys_width] = script_value::from_integer(640);
  document_files documents(files_, clock_);
  xml d;
  ASSERT_TRUE(state.save_profile(d));
  ASSERT_TRUE(documents.save_document(system_file_name(), d));
  xml back;
  ASSERT_TRUE(documents.load_system_document(system_file_name(), back, system{}));
  ASSERT_TRUE(documents.save_document(system_file_name(), back));
  EXPECT_FALSE(fs::exists(save() / "vespra.vxr.bad"));
  EXPECT_TRUE(log_.all.empty()) << log_.all;
}

TEST_F(start_up_test, flag_files_absent_bad_or_of_another_kind_read_nothing) {
  document_files documents(files_, clock_);
  system state;
  xml d;
  EXPECT_TRUE(documents.load_flag_document(flag_file_name(), d, state));
  // A missing flag file is normal, for instance on a first start, so it is no reason for a
  // warning; a file that exists but cannot be read is.
  EXPECT_TRUE(log_.all.empty());
  for (const std::string bytes : {"", "garbage"}) {
    test_support::write_text(save() / "flag.vxr", bytes);
    EXPECT_TRUE(documents.load_flag_document(flag_file_name(), d, state));
    EXPECT_NE(log_.all.find("flag.vxr"), std::string::npos);
    log_.all.clear();
  }
  xml profile;
  // Saving a profile under the flag file's name yields a well-formed file of the wrong kind for
  // the last load.
  ASSERT_TRUE(state.save_profile(profile));
  // The last file that could not be read is kept before it is replaced.
  ASSERT_TRUE(documents.save_document(flag_file_name(), profile));
  EXPECT_EQ(test_support::read_text(save() / "flag.vxr.bad"), "garbage");
  EXPECT_TRUE(documents.load_flag_document(flag_file_name(), d, state));
}

TEST_F(start_up_test, a_read_flag_file_that_cannot_be_read_is_moved_aside_before_its_first_rewrite) {
  // The rows need a valid file to damage, so one is serialized in memory and then cut at known
  // places.
  const std::string whole = [] {
    xml flags;
    flags.kind = "readflag";
    flags.version = "1.0";
    flags.values["a.txt"] = script_value::from_string("1,3-7,12");
    file_data data;
    flags.sav(data);
    return std::string(data.view());
  }();
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"cut by a few bytes", whole.substr(0, whole.size() - 3)},
      {"cut in a value's text", whole.substr(0, whole.find("3-7"))},
      {"junk in place of its end", whole.substr(0, whole.find("</values>")) + "\x82\xA0 junk"},
      {"no document", "garbage"},
      {"a document of another kind",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<vespra>\n"
       "<kind>profile</kind>\n</vespra>\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test_support::write_text(save() / "flag.vxr", row.bytes);
    test_support::write_text(save() / "flag.vxr.bad", "older");
    log_.all.clear();
    system state;
    document_files documents(files_, clock_);
    xml d;
    ASSERT_TRUE(documents.load_flag_document(flag_file_name(), d, state));
    // In the first row only the last three bytes are gone and the value for a.txt is still
    // complete in the file, yet it is not taken over: a damaged file counts as a whole, not up to
    // the damage.
    EXPECT_TRUE(state.read_flags.index_of("a.txt") < 0);
    // One warning, naming both files.
    const std::string warning =
        "warning : main::load flag document - flag.vxr is not a read-flag file; no message counts as read, "
        "and it is moved to flag.vxr.bad before it is written again\r\n";
    EXPECT_NE(log_.all.find(warning), std::string::npos) << log_.all;
    // The check before this one found a warning, so equal first and last positions mean there is
    // exactly one.
    EXPECT_EQ(log_.all.find("warning : "), log_.all.rfind("warning : ")) << log_.all;
    // Nothing moves until the file is written.
    EXPECT_EQ(test_support::read_text(save() / "flag.vxr"), row.bytes);
    EXPECT_EQ(test_support::read_text(save() / "flag.vxr.bad"), "older");

    xml flags;
    ASSERT_TRUE(state.save_read_flags(flags));
    ASSERT_TRUE(documents.save_document(flag_file_name(), flags));
    EXPECT_EQ(test_support::read_text(save() / "flag.vxr.bad"), row.bytes);
    ASSERT_TRUE(documents.save_document(flag_file_name(), flags));
    EXPECT_EQ(test_support::read_text(save() / "flag.vxr.bad"), row.bytes);
    xml back;
    ASSERT_TRUE(documents.load_document(flag_file_name(), back));
    EXPECT_EQ(back.kind.view(), "readflag");
  }
}

// Where the damaged file cannot be moved aside, it is not overwritten either:
// the write fails with the reason and is tried again the next time.
TEST_F(start_up_test, a_damaged_file_that_cannot_be_moved_aside_is_not_overwritten) {
  const struct {
    const char* name;
    bool flags;
  } rows[] = {{"vespra.vxr", false}, {"flag.vxr", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = save() / row.name;
    const fs::path kept = save() / (std::string(row.name) + ".bad");
    test_support::write_text(file, "damaged");
    // A folder under the ".bad" name blocks the move, since renaming a file onto a folder fails
    // with EISDIR.
    fs::create_directories(kept / "in the way");
    system state;
    document_files documents(files_, clock_);
    xml d;
    if (row.flags) {
      ASSERT_TRUE(documents.load_flag_document(flag_file_name(), d, state));
    } else {
      ASSERT_TRUE(documents.load_system_document(system_file_name(), d, state));
    }
    xml written;
    written.kind = row.flags ? "readflag" : "profile";
    EXPECT_FALSE(documents.save_document(row.name, written));
    EXPECT_EQ(documents.last_error(), EISDIR);
    EXPECT_EQ(documents.last_unmoved().view(), row.name);
    EXPECT_EQ(test_support::read_text(file), "damaged");
    // With the obstacle gone, the same object is asked again. It must still know that the file is
    // damaged, move it first, and clear both the error and the unmoved name.
    fs::remove_all(kept);
    ASSERT_TRUE(documents.save_document(row.name, written));
    EXPECT_EQ(documents.last_error(), 0);
    EXPECT_TRUE(documents.last_unmoved().empty());
    EXPECT_EQ(test_support::read_text(kept), "damaged");
    fs::remove(kept);
  }
}

// The runner's documents are a few KB. A file larger than 16 MB is damaged
// without being read: even a whole document with a sparse tail of zeros
// (which a reading would take in, since the document ends before them) counts
// as absent, and before its first rewrite it is moved aside as it is.
TEST_F(start_up_test, a_file_too_large_for_a_document_is_damaged_unread) {
  // The limit is 16 * 1048576 = 16777216 bytes and is itself allowed: the first row has exactly
  // that size and is read, the second has one byte more and is not.
  constexpr std::uintmax_t limit = std::uintmax_t{16} << 20;
  const struct {
    const char* name;
    const char* kind;
    std::uintmax_t size;
    bool read;
  } rows[] = {
      {"vespra.vxr", "profile", limit, true},
      {"vespra.vxr", "profile", limit + 1, false},
      {"flag.vxr", "readflag", std::uintmax_t{20} << 20, false},
      {"savedata013.vxr", "snapshot", std::uintmax_t{64} << 20, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " of " + std::to_string(row.size));
    // Two rows use the same file name, so the folder is emptied to keep one row's files from
    // deciding the next.
    fs::remove_all(save());
    fs::create_directories(save());
    log_.all.clear();
    const fs::path file = save() / row.name;
    const fs::path kept = save() / (std::string(row.name) + ".bad");
    document_files documents(files_, clock_);
    xml whole;
    whole.kind = row.kind;
    whole.values["@1"] = script_value::from_integer(7);
    ASSERT_TRUE(documents.save_document(row.name, whole));
    // Growing the file appends zeros and leaves the document at its start intact, so size is the
    // only thing that can make it count as damaged.
    fs::resize_file(file, row.size);

    xml back;
    EXPECT_EQ(documents.load_document(row.name, back), row.read);
    if (row.read) {
      EXPECT_EQ(back.kind.view(), row.kind);
      continue;
    }
    EXPECT_NE(log_.all.find(std::string(row.name) + " is " + std::to_string(row.size) + " bytes"), std::string::npos)
        << log_.all;
    system state;
    xml d;
    if (std::string(row.kind) == "profile") {
      ASSERT_TRUE(documents.load_system_document(row.name, d, state));
      // The file holds "@1" with the value 7; its absence shows that nothing was taken from the
      // file.
      EXPECT_EQ(d.values.count("@1"), 0u);
    } else if (std::string(row.kind) == "readflag") {
      ASSERT_TRUE(documents.load_flag_document(row.name, d, state));
    } else {
      // The snapshot has no load call of its own in this test, so it is marked as damaged
      // directly; the save below must then move it like the others.
      documents.set_aside(row.name, "load page slots", "a save file", "the slot is shown empty");
    }
    EXPECT_NE(log_.all.find("it is moved to " + kept.filename().string()), std::string::npos) << log_.all;
    ASSERT_TRUE(documents.save_document(row.name, whole));
    EXPECT_EQ(fs::file_size(kept), row.size);
    // A small result shows that the document went into a new file and not over the start of the
    // old one, which would have kept the long tail.
    EXPECT_LT(fs::file_size(file), 4096u);
    ASSERT_TRUE(documents.load_document(row.name, back));
  }
}

// Both bounds are inclusive, as 8192 by 1 stays unchanged. The profile is marked dirty only when
// the size was replaced, so a good size causes no needless write.
TEST_F(start_up_test, screen_sizes_outside_1_to_8192_become_800_by_600) {
  const struct {
    std::int32_t width, height, want_width, want_height;
    bool dirty;
  } cases[] = {
      {640, 480, 640, 480, false},
      {0, 100000, 800, 600, true},
      {8192, 1, 8192, 1, false},
      {8193, -1, 800, 600, true},
  };
  for (const auto& c : cases) {
    system state;
    state.global_system[ids::sys_width] = script_value::from_integer(c.width);
    state.global_system[ids::sys_height] = script_value::from_integer(c.height);
    mend_screen_size(state);
    EXPECT_EQ(state.sys_width(), c.want_width);
    EXPECT_EQ(state.sys_height(), c.want_height);
    EXPECT_EQ(state.profile_dirty, c.dirty);
  }
}

}  // namespace
}  // namespace vespra
