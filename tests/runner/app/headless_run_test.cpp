/*
 * Starts whole runs without a window and judges them by what they leave: the exit status, the
 * lines on the output and on standard error, and the files in the scratch folders. A test writes a
 * script, and often a system file, into the fixture's folders, starts the run through run() or
 * run_arguments(), then reads the results back. Output lines begin with a tag such as [audio] or
 * [window], by which starting() picks one kind in order. The log is shared by the whole process,
 * so the fixture resets it after each test.
 */
#include "runner/app/headless_run.h"

#include "runner/app/headless_options.h"
#include "runner/app/start_up_sources.h"
#include "runner/core/file_data.h"
#include "runner/core/log.h"
#include "runner/core/xml.h"
#include "runner/graphics/image_buffer.h"
#include "runner/graphics/image_loader.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/shared/as_nobody.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/wave_writer.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;
using test_support::pack_member;
using test_support::read_text;
using test_support::write_text;

// What one run left behind, with the output split into lines and standard error kept as one text.
// The status starts at -1, so a result that was never filled in cannot pass for a success.
struct run_result {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;

  // The whole line must match; a part of it is not enough.
  bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The lines that begin with the prefix, in order.
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const auto& l : lines) {
      // With position 0, rfind tries the start of the line and nothing further in, so a tag quoted
      // later in a line does not count.
      if (l.rfind(prefix, 0) == 0) r.push_back(l);
    }
    return r;
  }
};

using named = std::vector<std::pair<std::string, script_value>>;

script_value integer(std::int32_t n) { return script_value::from_integer(n); }
script_value boolean(bool b) { return script_value::from_boolean(b); }
script_value text(const char* t) { return script_value::from_string(t); }

// The top-left pixel of a dumped frame, 0xRRGGBB.
std::uint32_t first_pixel(const fs::path& png) {
  file_data data;
  data.put_text(read_text(png));
  // Back to the first byte, so that the loader reads the picture from its start.
  data.seek(0, SEEK_SET);
  image_buffer image;
  png_image_loader loader(&data, &image);
  // A picture that cannot be read gives a value no pixel can have, since the mask below leaves 24
  // bits. A missing or torn dump thus fails a comparison instead of passing for black or white.
  if (!loader.load() || !image.has_pixels()) return 0xFFFFFFFFu;
  return *image.pixel_at(0, 0) & 0xFFFFFF;
}

// Three folders side by side under one scratch folder: the game data, the saves, and the one that
// stands for the place of the program itself. Keeping them apart shows at once when a run reads
// from or writes to the wrong one.
class headless_run_test : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(base());
    fs::create_directories(save());
    fs::create_directories(runner());
  }
  void TearDown() override {
    // A profile may have raised the level, and the log may still have its file open in this test's
    // folder; both would carry over into the next test.
    log::instance().level = 0;
    log::instance().close();
  }

  fs::path base() const { return scratch_.path() / "game"; }
  fs::path save() const { return scratch_.path() / "save"; }
  fs::path runner() const { return scratch_.path() / "runner"; }

  // The script joins the extra members as script.txt and they are written together as an unpack
  // folder. An empty folder argument means the game folder.
  void script(const std::string& text, std::vector<pack_member> more = {}, const fs::path& folder = {}) {
    more.push_back({"script.txt", text});
    test_support::write_unpack_folder(folder.empty() ? base() : folder, more);
  }

  // A system file holding these values; start-up adds the defaults.
  void profile(const named& values) {
    xml document;
    // The kind matters: a document of another kind in this place counts as no system file, and the
    // run would go on with the defaults instead of these values.
    document.kind = "profile";
    for (const auto& [name, value] : values) document.values[name] = value;
    file_data data;
    // The assertion returns from this helper, not from the test: a failure is recorded, but the
    // test's next lines still run.
    ASSERT_TRUE(document.sav(data));
    write_text(save() / "vespra.vxr", data.view());
  }

  // The value as the save folder's document holds it; empty when absent.
  std::string stored(const std::string& name, const char* file = "vespra.vxr") const {
    file_data data;
    const std::string bytes = read_text(save() / file);
    data.put_text(bytes);
    data.seek(0, SEEK_SET);
    xml document;
    // A document that does not parse answers "(unreadable)", which keeps it apart from the empty
    // text for a value that is absent. Numbers come back in decimal and booleans as TRUE or FALSE,
    // so tests compare text.
    if (!document.load(data)) return "(unreadable)";
    auto it = document.values.find(name);
    return it == document.values.end() ? "" : it->second.to_string().str();
  }

  // Marks the complete system file of a run: a rewrite would stamp the pinned date again.
  void mark_system_file() const {
    std::string bytes = read_text(save() / "vespra.vxr");
    const std::string date = "<date>2024-01-02</date>";
    // Call this after a run started with run(), whose pinned clock puts that date into the file;
    // after a run with another date the assertion fails. The mark is as long as the text it
    // replaces, so nothing else in the document moves.
    ASSERT_NE(bytes.find(date), std::string::npos);
    bytes.replace(bytes.find(date), date.size(), marked_date);
    write_text(save() / "vespra.vxr", bytes);
  }
  // Looks for the mark and compares no values, so a rewrite that stored the same values again is
  // noticed too.
  bool system_file_rewritten() const { return read_text(save() / "vespra.vxr").find(marked_date) == std::string::npos; }
  static constexpr const char* marked_date = "<date>1999-09-09</date>";

  // The log lies in the game folder, not in the save folder. Without a log file the text is empty,
  // so a search in it simply finds nothing.
  std::string log_file() const { return fs::exists(base() / "data.vxr") ? read_text(base() / "data.vxr") : ""; }

  run_result run_arguments(const std::vector<std::string>& arguments) const {
    std::ostringstream out, err;
    run_result r;
    // The second argument is the folder the runner takes for its own, with a closing slash.
    // Passing the scratch one makes the default folders lead there and not to where the test
    // program lies.
    r.status = run_headless(arguments, runner().string() + "/", out, err);
    std::istringstream lines(out.str());
    // getline drops the line feed, so expected lines are written without one.
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    r.err = err.str();
    return r;
  }

  run_result run(const std::string& events = "", std::vector<std::string> extra = {}) const {
    // The fixed clock makes the date in the written files the same in each run; the golden files
    // and the mark in the system file depend on it.
    std::vector<std::string> arguments = {"vespra",       "--headless",         "--base_dir", base().string(),
                                          "--save_dir",   save().string(),      "--run-ms",   "1000",
                                          "--clock-date", "2024-01-02T03:04:05"};
    // Without events the option is left out altogether.
    if (!events.empty()) {
      const fs::path path = scratch_.path() / "run.events";
      write_text(path, events);
      arguments.insert(arguments.end(), {"--events", path.string()});
    }
    // The extra options come last, and a repeated one replaces the value above: with "--run-ms"
    // "50" added, the run ends near 50 ms and not at 1000.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run_arguments(arguments);
  }

  test_support::scratch_folder scratch_;
};

// In each case the script lies in one of the two folders, so a run that looks in the other finds
// none and does not end with 0. Where vespra.vxr appears tells which save folder was taken. An
// empty --save_dir counts as not given, and quotes around a path are taken off.
TEST_F(headless_run_test, folders_default_to_the_runner_folder) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    bool game_in_base;
    bool saved_in_runner;
  } cases[] = {
      {"no folder options", {}, false, true},
      {"--BASE_DIR with a quoted path", {"--BASE_DIR", "\"" + base().string() + "\""}, true, true},
      {"--save_dir empty", {"--base_dir", base().string(), "--save_dir", ""}, true, true},
      {"--save_dir given", {"--base_dir", base().string(), "--save_dir", save().string()}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both places are cleared first, so a system file found afterwards comes from this case.
    fs::remove(runner() / "vespra.vxr");
    fs::remove(save() / "vespra.vxr");
    script("breakapp()\n", {}, c.game_in_base ? base() : runner());
    std::vector<std::string> arguments = {"vespra", "--headless", "--run-ms", "100"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const run_result r = run_arguments(arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::exists(runner() / "vespra.vxr"), c.saved_in_runner);
    EXPECT_EQ(fs::exists(save() / "vespra.vxr"), !c.saved_in_runner);
    // The script must not stay for the next case, which may be meant to find it in the other
    // folder.
    fs::remove_all(runner() / "unpack");
    fs::remove_all(base() / "unpack");
  }
}

// A folder option without its value is a usage error, as an unknown option
// is: the folder is not taken from where the program is.
TEST_F(headless_run_test, a_folder_option_without_its_value_is_a_usage_error) {
  // The runner's folder holds a script that works, so falling back to it for the base folder would
  // start a game and leave a system file there.
  script("breakapp()\n", {}, runner());
  for (const std::string option : {"--base_dir", "--save_dir", "--Save_Dir"}) {
    SCOPED_TRACE(option);
    const run_result r =
        run_arguments({"vespra", "--headless", "--run-ms", "100", "--base_dir", base().string(), option});
    EXPECT_EQ(r.status, 2);
    // The message repeats the option as it was typed, "--Save_Dir" with its capitals, and the
    // usage text follows it.
    EXPECT_EQ(r.err, "vespra: " + option + " needs a value\n" + std::string(usage_text));
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(test_support::names_in(save()).empty());
    EXPECT_FALSE(fs::exists(runner() / "vespra.vxr"));
  }
}

// Where the runner's own folder cannot be known (no /proc) it has no default
// for either folder: unless both are given the run ends with 1 and a line
// that says why and names both options; nothing is looked for or written in
// "/" or anywhere else.
TEST_F(headless_run_test, without_its_own_folder_the_runner_needs_both_folders) {
  script("breakapp()\n");
  const struct {
    const char* what;
    std::vector<std::string> options;
    int status;
  } cases[] = {
      {"no folder options", {}, 1},
      {"the base folder alone", {"--base_dir", base().string()}, 1},
      {"the save folder alone", {"--save_dir", save().string()}, 1},
      {"an empty save folder", {"--base_dir", base().string(), "--save_dir", ""}, 1},
      {"both", {"--base_dir", base().string(), "--save_dir", save().string()}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A system file from an earlier case would make the check of the last one pass without a
    // write.
    fs::remove(save() / "vespra.vxr");
    std::vector<std::string> arguments = {"vespra", "--headless", "--run-ms", "100"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    // The empty second argument says that the runner's own folder is unknown. run_arguments()
    // cannot be used here, since it passes the scratch folder in that place.
    const int status = run_headless(arguments, "", out, err);
    EXPECT_EQ(status, c.status) << err.str();
    if (c.status == 0) {
      EXPECT_EQ(err.str(), "");
      EXPECT_TRUE(fs::exists(save() / "vespra.vxr"));
      continue;
    }
    EXPECT_EQ(err.str(), "vespra: " + unknown_folders_text() + "\n");
    for (const char* said : {"--base_dir", "--save_dir", "/proc/self/exe"})
      EXPECT_NE(err.str().find(said), std::string::npos) << said;
    // The reason goes to standard error; no message box is recorded on the output.
    EXPECT_EQ(out.str().find("[ヴェスプラ]"), std::string::npos) << out.str();
    EXPECT_TRUE(test_support::names_in(save()).empty());
    EXPECT_FALSE(fs::exists(base() / "data.vxr"));
  }
}

TEST_F(headless_run_test, numbered_packs_follow_lump_cpn_and_folders_come_only_without_one) {
  // The scripts differ in the CD track they play, so the audio line tells which one ran: track 2
  // comes from a pack, track 3 from the unpack folder.
  const std::string plays_2 = "openplaymcicdda(2, 0, 1)\nbreakapp()\n";
  const std::string plays_3 = "openplaymcicdda(3, 0, 1)\nbreakapp()\n";
  // The numbers must follow on. Beside Lump.cpn, Lump3.cpn is not reached because Lump2.cpn is
  // missing, and the folders are not used either since a pack is there; no script is found and the
  // status is 1. Without Lump.cpn, Lump2.cpn counts for nothing and the folders serve.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> packs;  // index name and its script ("" for none)
    int status;
    const char* play;  // the audio line that shows which script ran
  } cases[] = {
      {"Lump.cpn and Lump3.cpn: only Lump.cpn", {{"Lump.cpn", ""}, {"Lump3.cpn", plays_2}}, 1, nullptr},
      {"Lump.cpn holds the script", {{"Lump.cpn", plays_2}}, 0, "[audio] cd play 2 0 notify"},
      {"Lump2.cpn alone: the folders", {{"Lump2.cpn", plays_2}}, 0, "[audio] cd play 3 0 notify"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole game folder goes, so that an index of the case before cannot decide this one.
    fs::remove_all(base());
    fs::create_directories(base());
    script(plays_3);
    for (const auto& [index, text] : c.packs) {
      // The extra member keeps a pack without a script from being empty.
      std::vector<pack_member> members = {{"other.txt", "x"}};
      if (!text.empty()) members.push_back({"script.txt", text});
      std::string data = index;
      // The data file takes the name of its index, so Lump3.cpn goes with Lump3.dat.
      data.replace(data.find(".cpn"), 4, ".dat");
      test_support::write_pack(base(), members, index, data);
    }
    const run_result r = run();
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.play) {
      EXPECT_TRUE(r.has(c.play));
    } else {
      EXPECT_TRUE(r.has("[ヴェスプラ] script error"));
    }
  }
}

TEST_F(headless_run_test, without_the_start_script_the_alert_ends_the_run_and_the_system_file_is_written) {
  script("breakapp()\n");
  // Writing the script and then renaming it leaves an unpack folder that exists and holds a file,
  // but not the one the run starts with.
  fs::rename(base() / "unpack" / "script.txt", base() / "unpack" / "other.txt");
  const run_result r = run();
  EXPECT_EQ(r.status, 1);
  // The alert, then the shutdown's players.
  EXPECT_EQ(r.starting("["), (std::vector<std::string>{"[ヴェスプラ] script error", "[audio] wave stop"}));
  // Although the run failed, the system file was written with its defaults, the name of the start
  // script among them.
  EXPECT_EQ(stored("start_script"), "script.txt");
}

// Beside the alert, standard error names the start script, the base folder
// and the game data that were searched.
TEST_F(headless_run_test, a_missing_start_script_is_named_on_standard_error_with_the_folder_searched) {
  const struct {
    const char* what;
    const char* start_script;  // "" for the default
    bool pack;
    const char* searched;
  } cases[] = {
      {"the folders, no script.txt", "", false,
       "it has no Lump.cpn, and neither of its folders unpack and unpack2 holds it"},
      {"a pack without the script", "", true, "none of its pack indexes (Lump.cpn, Lump2.cpn, ...) holds it"},
      {"a start script of the system file's", "first.txt", false,
       "it has no Lump.cpn, and neither of its folders unpack and unpack2 holds it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base());
    fs::remove_all(save());
    fs::create_directories(base());
    fs::create_directories(save());
    script("breakapp()\n");
    fs::rename(base() / "unpack" / "script.txt", base() / "unpack" / "other.txt");
    // The unpack folder stays beside the pack, yet once Lump.cpn is there the search keeps to the
    // packs, and the message speaks of indexes instead of folders.
    if (c.pack) test_support::write_pack(base(), {{"other.txt", "x"}}, "Lump.cpn", "Lump.dat");
    std::string start_script = "script.txt";
    if (*c.start_script) {
      start_script = c.start_script;
      // The name in the message comes from the system file when it sets one, here first.txt, which
      // the game data does not hold.
      profile({{"start_script", text(c.start_script)}});
    }
    const run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.has("[ヴェスプラ] script error"));
    // The folder is named with a closing slash although it was given without one.
    EXPECT_EQ(r.err, "vespra: script error: the start script \"" + start_script + "\" is not in the game data of \"" +
                         base().string() + "/\": " + c.searched + "\n");
  }
}

// A save folder that cannot be made, or that is a file, is said at the start
// (the box with the reason, standard error naming the folder too) and ends
// the run with 1 before the game begins: no audio call, no frame, no log. So
// is one that is, or lies below, a link that leads nowhere, and one that
// stands but may not be written.
TEST_F(headless_run_test, a_save_folder_that_cannot_be_made_ends_the_run_before_the_game_begins) {
  // This script plays a track at once, so a run that reached the game would leave audio lines,
  // which the exact comparison of the output would show.
  script("openplaymcicdda(2, 0, 1)\nbreakapp()\n");
  write_text(scratch_.path() / "plain", "not a folder");
  fs::create_directories(scratch_.path() / "locked");
  // The link's target does not exist. Making a folder through the link would create "nowhere",
  // which is checked for at the end of each case.
  fs::create_symlink("nowhere", scratch_.path() / "dangling");
  const std::string not_made = "セーブのフォルダを作成できません", unwritable = "セーブのフォルダに書き込めません";
  const struct {
    const char* what;
    fs::path folder;
    // A reference to one of the two strings above; they must outlive the table.
    const std::string& words;
    const char* reason;
    bool read_only;
  } cases[] = {
      {"a file", scratch_.path() / "plain", not_made, "同じ名前のファイルが既にあります", false},
      {"a link that leads nowhere", scratch_.path() / "dangling", not_made, "リンクの先がありません", false},
      {"under a link that leads nowhere", scratch_.path() / "dangling" / "save", not_made, "リンクの先がありません",
       false},
      {"under a read-only folder", scratch_.path() / "locked" / "save", not_made, "書き込みが許可されていません", true},
      {"a read-only folder", scratch_.path() / "locked", unwritable, "書き込みが許可されていません", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made for the cases that ask for it, and destroyed at the end of the turn.
    std::optional<test_support::refusing_folder> locked;
    if (c.read_only) {
      locked.emplace(test_support::refusing_folder::read_only(scratch_.path() / "locked"));
      // Skipping leaves the whole test, not just this case. The read-only cases stand last, so the
      // others have been checked by then.
      if (!locked->ready()) GTEST_SKIP() << locked->why();
    }
    const fs::path frame = scratch_.path() / "frame.png";
    const run_result r = run_arguments({"vespra", "--headless", "--base_dir", base().string(), "--save_dir",
                                        c.folder.string(), "--run-ms", "1000", "--dump-at", "0:" + frame.string()});
    EXPECT_EQ(r.status, 1);
    // This is the whole output: one box with the words and the reason. Standard error says the
    // same with the folder between them.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"[ヴェスプラ] " + c.words + "（" + c.reason + "）"}));
    EXPECT_EQ(r.err, "vespra: " + c.words + ": " + c.folder.string() + "/（" + c.reason + "）\n");
    EXPECT_FALSE(fs::exists(frame));
    EXPECT_FALSE(fs::exists(base() / "data.vxr"));
    // What was in the way stays as it was: the file keeps its text, and the locked folder gets
    // nothing inside.
    EXPECT_EQ(read_text(scratch_.path() / "plain"), "not a folder");
    EXPECT_TRUE(test_support::names_in(scratch_.path() / "locked").empty());
    EXPECT_FALSE(fs::exists(scratch_.path() / "nowhere"));
  }
}

// Another user's folder, which this user may read but not write, is refused
// at the start as a read-only one is: the run never begins.
TEST_F(headless_run_test, another_user_s_save_folder_ends_the_run_before_the_game_begins) {
  const test_support::folder_for_nobody shared;
  if (!shared.ready()) GTEST_SKIP() << shared.why();
  const fs::path game = shared.path() / "game", theirs = shared.path() / "save";
  // The run is made as another user, so the game goes into the folder shared with that user and
  // not into the fixture's own.
  script("openplaymcicdda(2, 0, 1)\nbreakapp()\n", {}, game);
  fs::create_directories(theirs);
  // The lambda can hand back one string, so what is to be checked is packed into it: the status on
  // the first line, then standard error, then the output lines. The comparison below depends on
  // that order.
  const test_support::nobody_run child = test_support::as_nobody([&] {
    const run_result r = run_arguments(
        {"vespra", "--headless", "--base_dir", game.string(), "--save_dir", theirs.string(), "--run-ms", "1000"});
    std::string said = std::to_string(r.status) + "\n" + r.err;
    for (const auto& line : r.lines) said += line + "\n";
    return said;
  });
  // A run that could not be tried skips the test; one that was tried and broke fails it.
  if (!child.skipped.empty()) GTEST_SKIP() << child.skipped;
  ASSERT_TRUE(child.failed.empty()) << child.failed;
  EXPECT_EQ(child.out, "1\nvespra: セーブのフォルダに書き込めません: " + theirs.string() +
                           "/（書き込みが許可されていません）\n[ヴェスプラ] セーブのフォルダに書き込めません"
                           "（書き込みが許可されていません）\n");
  EXPECT_TRUE(test_support::names_in(theirs).empty());
  EXPECT_FALSE(fs::exists(game / "data.vxr"));
}

// The save folder's path is read as the kernel reads it: with lk -> deep/inner,
// "lk/../dd" is deep/dd. The run reads the system file there and writes it
// back there; ./dd, the path's reading as text, is neither read nor written.
TEST_F(headless_run_test, the_save_folder_is_read_and_written_where_its_path_leads) {
  const fs::path deep = scratch_.path() / "deep", text_side = scratch_.path() / "dd";
  fs::create_directories(deep / "inner");
  fs::create_directory_symlink("deep/inner", scratch_.path() / "lk");
  // The two system files differ in their start script, so the value shown during the run tells
  // which one was read.
  const struct {
    fs::path folder;
    const char* start_script;
  } sides[] = {{deep / "dd", "kernel.txt"}, {text_side, "text.txt"}};
  for (const auto& side : sides) {
    xml document;
    document.kind = "profile";
    document.values["start_script"] = text(side.start_script);
    file_data data;
    ASSERT_TRUE(document.sav(data));
    fs::create_directories(side.folder);
    write_text(side.folder / "vespra.vxr", data.view());
  }
  // The game data holds kernel.txt but no text.txt. A run that took the path as plain text would
  // look for a start script that is not there and end with 1.
  script("wait(20)\nbreakapp()\n", {{"kernel.txt", "wait(20)\nbreakapp()\n"}});
  const std::string text_bytes = read_text(text_side / "vespra.vxr");
  const fs::path events = scratch_.path() / "run.events";
  write_text(events, "10 show value start_script\n");
  // Joining paths with "/" does not simplify them, so the runner really receives "lk/../dd" and
  // has to resolve it itself.
  const run_result r =
      run_arguments({"vespra", "--headless", "--base_dir", base().string(), "--save_dir",
                     (scratch_.path() / "lk" / ".." / "dd").string(), "--run-ms", "1000", "--events", events.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.starting("[value]"), (std::vector<std::string>{"[value] start_script string kernel.txt"}));
  // Its defaults added, the system file is written back where it was read.
  const std::string written = read_text(deep / "dd" / "vespra.vxr");
  // The start script shows that the file's own value survived, and sys_width, which the test never
  // set, that the defaults were added to this very file.
  EXPECT_NE(written.find("kernel.txt"), std::string::npos);
  EXPECT_NE(written.find("sys_width"), std::string::npos);
  EXPECT_EQ(test_support::names_in(text_side), (std::vector<std::string>{"vespra.vxr"}));
  EXPECT_EQ(read_text(text_side / "vespra.vxr"), text_bytes);
}

TEST_F(headless_run_test, a_broken_pack_index_takes_the_fatal_path_and_writes_nothing) {
  write_text(base() / "Lump.cpn", "not an index");
  const run_result r = run();
  EXPECT_EQ(r.status, 1);
  // The line stands alone. A missing script leaves "[audio] wave stop" from the shutdown after its
  // alert; here not even that is recorded, and neither the system file nor the log is written.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[vespra] 例外発生:generic error"}));
  EXPECT_TRUE(fs::is_empty(save()));
  EXPECT_FALSE(fs::exists(base() / "data.vxr"));
}

TEST_F(headless_run_test, breakapp_closes_the_window_in_its_tick_and_the_files_match_their_golden_bytes) {
  script("loadtextf(\"msg.txt\")\nprinttextf(1)\nbreakapp()\n", {{"msg.txt", "1 \"hello\"\n"}});
  const run_result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  // A script that waits for nothing closes at 2 ms; with wait(100) the tests below expect 102.
  EXPECT_EQ(r.starting("[window]"), (std::vector<std::string>{"[window] closed 2"}));
  const fs::path golden = fs::path(QM_SOURCE_DIR) / "tests/runner/app/golden";
  // The comparison is byte for byte, so a change to a default value, to the document's layout or
  // to the pinned date needs new golden files. The script prints message 1, which is why there is
  // a read-flag file to compare.
  EXPECT_EQ(read_text(save() / "vespra.vxr"), read_text(golden / "breakapp_vespra.vxr"));
  EXPECT_EQ(read_text(save() / "flag.vxr"), read_text(golden / "breakapp_flag.vxr"));
}

// Closing from full screen records an "off" of its own without storing FALSE. In the third case
// the presses at 10, 30 and 40 give on, off and on, the last "off" belongs to the closing, and
// TRUE stays. The press at 40 has no release before it and switches all the same.
TEST_F(headless_run_test, the_system_file_keeps_what_the_window_and_the_log_ask) {
  const struct {
    const char* what;
    named values;
    std::string events;
    std::vector<std::string> window_lines;
    const char* full_screen_after;
  } cases[] = {
      {"full_screen TRUE switches at the first turn; closing leaves it and keeps TRUE",
       {{"full_screen", boolean(true)}},
       "",
       {"[window] full screen on", "[window] full screen off", "[window] closed 102"},
       "TRUE"},
      {"alt+enter goes back to the window and stores FALSE",
       {{"full_screen", boolean(true)}},
       "40 key alt+enter\n",
       {"[window] full screen on", "[window] full screen off", "[window] closed 102"},
       "FALSE"},
      {"alt+enter twice: full screen again, stored TRUE",
       {},
       "10 key alt+enter\n20 keyup enter\n30 key alt+enter\n40 key alt+enter\n",
       {"[window] full screen on", "[window] full screen off", "[window] full screen on", "[window] full screen off",
        "[window] closed 102"},
       "TRUE"},
      {"enter alone is no switch", {}, "10 key enter\n", {"[window] closed 102"}, "FALSE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script("wait(100)\nbreakapp()\n");
    // Written anew even when the case sets nothing, so that the full_screen value stored by the
    // case before does not carry over.
    profile(c.values);
    const run_result r = run(c.events);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.starting("[window]"), c.window_lines);
    EXPECT_EQ(stored("full_screen"), c.full_screen_after);
  }
}

TEST_F(headless_run_test, the_system_file_is_written_only_when_a_value_changed) {
  script("wait(20)\nbreakapp()\n");
  profile({{"full_screen", boolean(true)}});
  // The first run adds the defaults, which is a change and makes it write. After it the file is
  // complete, so the second run has nothing left to add.
  ASSERT_EQ(run().status, 0);
  mark_system_file();

  const run_result r = run();
  // Going to full screen and leaving it at the close changes no stored value, so the mark is still
  // there.
  EXPECT_TRUE(r.has("[window] full screen on"));
  EXPECT_FALSE(system_file_rewritten());
}

// The log can go to the output as "[log]" lines or to its file, as log_mode asks. For the drive, a
// path such as /dev/sr0 is opened and closed again, while "D:" leads to no open at all, just an
// error in the log, and the game still ends with 0.
TEST_F(headless_run_test, the_log_window_and_the_cd_drive) {
  const struct {
    const char* what;
    named values;
    std::vector<std::string> present;  // lines of the output
    std::vector<std::string> absent;   // prefixes that no line may have
    std::string in_log_file;
  } cases[] = {
      {"log_mode 2: the log's lines on the output",
       {{"log_mode", integer(2)}, {"log_level", integer(3)}},
       {"[log] breakapp"},
       {},
       ""},
      {"log_mode 1: the log file only",
       {{"log_mode", integer(1)}, {"log_level", integer(3)}},
       {},
       {"[log]"},
       "breakapp"},
      {"cd_drive D: is no device",
       {{"cd_drive", text("D:")}, {"log_level", integer(1)}},
       {"[audio] wave stop"},
       {"[audio] cd open"},
       "error : cd player::open device - bad type(1)"},
      {"cd_drive /dev/sr0 is the one device",
       {{"cd_drive", text("/dev/sr0")}},
       {"[audio] cd open /dev/sr0", "[audio] cd close"},
       {},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A line logged in an earlier case must not satisfy this one.
    fs::remove(base() / "data.vxr");
    script("breakapp()\n");
    profile(c.values);
    const run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& line : c.present) EXPECT_TRUE(r.has(line)) << line;
    // These are prefixes, so the absence holds for whatever text follows the tag.
    for (const auto& prefix : c.absent) EXPECT_TRUE(r.starting(prefix).empty()) << prefix;
    if (!c.in_log_file.empty()) {
      EXPECT_NE(log_file().find(c.in_log_file), std::string::npos) << log_file();
    }
  }
}

TEST_F(headless_run_test, players_on_the_recording_back_end) {
  const std::string chime = test_support::make_wave(test_support::pcm16_bytes({1, -1, 2, -2}));
  // The game data names the wave with a backslash and the script asks for it with a slash; the
  // play line shows that the two meet.
  script(
      "openplaymcicdda(2, 0, 1)\nwait(10)\nopenplaymcicdda(2, 0, 1)\nplaywave(\"se/chime.wav\")\n"
      "playwave(\"missing.wav\")\nwait(100)\nbreakapp()\n",
      {{"se\\chime.wav", chime}});
  profile({{"log_level", integer(1)}});
  const run_result r = run("50 cd_end\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The second call for track 2 comes while that track plays and adds no line. The second play
  // line comes after the wave has been played, from the cd_end event at 50 ms: the end of the disc
  // starts the track again. The last lines are the players' shutdown.
  EXPECT_EQ(r.starting("[audio]"), (std::vector<std::string>{
                                       "[audio] cd open /dev/sr0",
                                       "[audio] wave stop",
                                       "[audio] cd play 2 0 notify",
                                       "[audio] wave play se/chime.wav " + std::to_string(chime.size()) + " once",
                                       "[audio] wave stop",
                                       "[audio] cd play 2 0 notify",
                                       "[audio] cd stop",
                                       "[audio] cd close",
                                       "[audio] wave stop",
                                   }));
  EXPECT_NE(log_file().find("error : wave player::play - load error(missing.wav)"), std::string::npos) << log_file();
}

TEST_F(headless_run_test, screen_sizes_out_of_range_become_800_by_600) {
  script("wait(100)\nbreakapp()\n");
  // One size below the range and one above it; both are replaced, in the picture as well as in the
  // stored file, and each has its own line in the log.
  profile({{"sys_width", integer(0)}, {"sys_height", integer(100000)}});
  const fs::path dump = scratch_.path() / "frame.png";
  const run_result r = run("", {"--dump-at", "5:" + dump.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string png = read_text(dump);
  // The signature takes 8 bytes, the chunk's length and type 4 each, so the width starts at byte
  // 16 and the height ends at byte 24. 0x0320 is 800 and 0x0258 is 600. The expected string needs
  // its explicit length, since it begins with a zero byte.
  ASSERT_GE(png.size(), 24u);
  // IHDR: width and height, big-endian.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));
  EXPECT_EQ(stored("sys_width"), "800");
  EXPECT_EQ(stored("sys_height"), "600");
  EXPECT_NE(log_file().find("sys_width 0 is out of range"), std::string::npos) << log_file();
  EXPECT_NE(log_file().find("sys_height 100000 is out of range"), std::string::npos) << log_file();
}

TEST_F(headless_run_test, a_system_or_flag_file_that_is_not_of_its_kind_counts_as_absent) {
  // A document that parses well but is of the other kind. It shows that the kind is checked and
  // not just the form.
  const std::string flags_document = [] {
    xml document;
    document.kind = "readflag";
    file_data data;
    document.sav(data);
    return std::string(data.view());
  }();
  const struct {
    const char* what;
    const char* file;
    std::string bytes;
    const char* warning;
    bool set_aside;
  } cases[] = {
      {"system file that does not parse", "vespra.vxr", "<vespra", "vespra.vxr is not a system file", true},
      {"empty system file", "vespra.vxr", "", "vespra.vxr is not a system file", true},
      {"read-flag document as system file", "vespra.vxr", flags_document, "vespra.vxr is not a system file", true},
      {"read-flag file that does not parse", "flag.vxr", "garbage", "flag.vxr is not a read-flag file", false},
      {"empty read-flag file", "flag.vxr", "", "flag.vxr is not a read-flag file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(save());
    fs::create_directories(save());
    fs::remove(base() / "data.vxr");
    // An older kept copy, put there in each case. A damaged system file replaces it; in the
    // read-flag cases the system file is merely absent, and the copy must stay "older".
    write_text(save() / "vespra.vxr.bad", "older");
    write_text(save() / c.file, c.bytes);
    script("breakapp()\n");
    const run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(log_file().find(c.warning), std::string::npos) << log_file();
    EXPECT_EQ(read_text(save() / "vespra.vxr.bad"), c.set_aside ? c.bytes : "older");
    // Whatever lay there, the run ends with a readable system file that holds the defaults.
    EXPECT_EQ(stored("start_script"), "script.txt");
  }
}

// A system or read-flag file that is damaged (cut short, junk in place of its
// end, not a document at all) counts as absent; before it is written again it
// is kept beside, replacing an older copy, so nothing the player had is lost.
TEST_F(headless_run_test, a_damaged_system_or_flag_file_is_kept_beside_before_it_is_rewritten) {
  // The values 7 and 640 differ from those a new file gets, 0 and 800, so anything taken over from
  // the damaged file would show in the checks at the end.
  const std::string profile_bytes = [] {
    xml document;
    document.kind = "profile";
    document.values["@991"] = integer(7);
    document.values["meswin_info2"] = text("f(40,432,720,134,RGB(-50,-50,-50),*)");
    document.values["sys_width"] = integer(640);
    file_data data;
    document.sav(data);
    return std::string(data.view());
  }();
  const std::string flags_bytes = [] {
    xml document;
    document.kind = "readflag";
    document.version = "1.0";
    document.values["msg.txt"] = text("1-2");
    file_data data;
    document.sav(data);
    return std::string(data.view());
  }();
  const std::string in_meswin_info2 = "f(40,432,7";
  // The cut below is counted from where this text is found. If the document wrote the value in
  // another form, the search would fail and the cut would fall in the wrong place.
  ASSERT_NE(profile_bytes.find(in_meswin_info2), std::string::npos);
  const struct {
    const char* what;
    const char* file;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"system file cut in a value's text", "vespra.vxr",
       profile_bytes.substr(0, profile_bytes.find(in_meswin_info2) + in_meswin_info2.size()),
       "vespra.vxr is not a system file; the defaults are used, and it is moved to vespra.vxr.bad"},
      {"system file cut before its root's end", "vespra.vxr", profile_bytes.substr(0, profile_bytes.find("</vespra>")),
       "vespra.vxr is not a system file; the defaults are used, and it is moved to vespra.vxr.bad"},
      {"read-flag file cut by a few bytes", "flag.vxr", flags_bytes.substr(0, flags_bytes.size() - 3),
       "flag.vxr is not a read-flag file; no message counts as read, and it is moved to flag.vxr.bad"},
      {"read-flag file with junk in place of its end", "flag.vxr",
       flags_bytes.substr(0, flags_bytes.find("</values>")) + "\x81\x40\xFF junk",
       "flag.vxr is not a read-flag file; no message counts as read, and it is moved to flag.vxr.bad"},
      {"read-flag file that is no document", "flag.vxr", "garbage",
       "flag.vxr is not a read-flag file; no message counts as read, and it is moved to flag.vxr.bad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(save());
    fs::create_directories(save());
    fs::remove(base() / "data.vxr");
    const std::string kept = std::string(c.file) + ".bad";
    // The name is already taken, so the case also shows that an older copy gives way to the new
    // one.
    write_text(save() / kept, "older");
    write_text(save() / c.file, c.bytes);
    // Message 1 is read, so both files are written at the end.
    script("loadtextf(\"msg.txt\")\nprinttextf(1)\nbreakapp()\n", {{"msg.txt", "1 \"hello\"\n"}});
    const run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    // One warning that names both files, whatever the log level.
    const std::string log = log_file();
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    // First and last find agree, so the warning is there exactly once.
    EXPECT_EQ(log.find(c.warning), log.rfind(c.warning)) << log;
    EXPECT_EQ(read_text(save() / kept), c.bytes);
    // The list is exact: a temporary file left by the writing would fail it. It is sorted because
    // the kept name's place depends on the case.
    std::vector<std::string> names = {"flag.vxr", kept, "vespra.vxr"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test_support::names_in(save()), names);
    // Written whole: the defaults in place of what was lost, and the message read now.
    EXPECT_EQ(stored("sys_width"), "800");
    EXPECT_EQ(stored("@991"), "0");
    // The damaged record said "1-2" and the new one says "1": message 1 was read in this run, and
    // nothing of the old record was merged in.
    EXPECT_EQ(stored("msg.txt", "flag.vxr"), "1");
  }
}

// A system or read-flag file larger than 16 MB is damaged without being read
// (a sparse file of gigabytes would otherwise cost its size in memory and the
// time to read it): a whole document with a sparse tail of zeros, which a
// reading would take in, counts as absent and is kept beside, sparse and whole.
TEST_F(headless_run_test, a_system_or_flag_file_over_16_mb_is_damaged_unread) {
  const struct {
    const char* file;
    const char* kind;
    const char* name;   // of the value the document holds
    const char* value;  // and what it holds
    const char* after;  // what the run leaves there
  } cases[] = {
      {"vespra.vxr", "profile", "sys_width", "640", "800"},
      {"flag.vxr", "readflag", "msg.txt", "1-2", "1"},
  };
  // 20 << 20 is 20971520 bytes, the number expected in the log and clearly above 16 MB.
  constexpr std::uintmax_t size = std::uintmax_t{20} << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(save());
    fs::create_directories(save());
    fs::remove(base() / "data.vxr");
    xml document;
    document.kind = c.kind;
    document.version = "1.0";
    // The 640 here and the text in the table must agree, because the check before the file is
    // enlarged compares them.
    document.values[c.name] = std::string(c.kind) == "profile" ? integer(640) : text(c.value);
    file_data data;
    ASSERT_TRUE(document.sav(data));
    write_text(save() / c.file, data.view());
    // Shows that the document is readable at its own size, so its refusal afterwards comes from
    // what the enlarging did.
    ASSERT_EQ(stored(c.name, c.file), c.value);
    // Enlarging fills the new part with zeros and leaves the document at the front as it was.
    fs::resize_file(save() / c.file, size);
    script("loadtextf(\"msg.txt\")\nprinttextf(1)\nbreakapp()\n", {{"msg.txt", "1 \"hello\"\n"}});
    const run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(log_file().find(std::string(c.file) + " is 20971520 bytes"), std::string::npos) << log_file();
    // The kept copy has its full size, so it was neither cut to the document nor shortened to the
    // limit.
    EXPECT_EQ(fs::file_size(save() / (std::string(c.file) + ".bad")), size);
    EXPECT_EQ(stored(c.name, c.file), c.after);
  }
}

// A damaged file whose kept name is taken by a folder cannot be moved aside,
// so it is not overwritten; the box names the folder in the way and why.
TEST_F(headless_run_test, a_folder_in_the_way_of_a_damaged_file_is_named_in_the_box) {
  const struct {
    const char* file;
    const char* box;
  } cases[] = {
      {"flag.vxr",
       "flag.vxr に既読の記録を保存できませんでした（読み込めなかった flag.vxr を flag.vxr.bad に移せません："
       "flag.vxr.bad はフォルダです）"},
      {"vespra.vxr",
       "vespra.vxr に設定を保存できませんでした（読み込めなかった vespra.vxr を vespra.vxr.bad に移せません："
       "vespra.vxr.bad はフォルダです）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(save());
    // The folder in the way has something inside, so a plain remove could not clear it either.
    fs::create_directories(save() / (std::string(c.file) + ".bad") / "inside");
    write_text(save() / c.file, "garbage");
    script("loadtextf(\"msg.txt\")\nprinttextf(1)\nbreakapp()\n", {{"msg.txt", "1 \"hello\"\n"}});
    const run_result r = run();
    // Told, and not a success: the run ends with 1.
    EXPECT_EQ(r.status, 1) << r.err;
    // The same words go to the output as a box and to standard error behind the program's name.
    EXPECT_TRUE(r.has(std::string("[ヴェスプラ] ") + c.box)) << r.err;
    EXPECT_NE(r.err.find(std::string("vespra: ") + c.box + "\n"), std::string::npos) << r.err;
    // With nowhere to keep the old bytes they stay under their own name, and this run's values go
    // unsaved.
    EXPECT_EQ(read_text(save() / c.file), "garbage");
  }
}

// Writes cut short by a killed process leave their temporary files: the next
// start removes the runner's own, and nothing that only looks like one.
TEST_F(headless_run_test, part_files_of_the_runner_s_own_files_are_removed_at_start_up) {
  // What is removed is a dot, one of the runner's file names, ".part-" and exactly eight
  // lower-case hexadecimal digits. The slots reach from 001 to 100: both ends are in this list,
  // and 000 and 101 are in the one below.
  const std::vector<std::string> removed = {".savedata013.vxr.part-0123abcd", ".savedata001.vxr.part-ffffffff",
                                            ".savedata100.vxr.part-00000000", ".vespra.vxr.part-deadbeef",
                                            ".flag.vxr.part-1a2b3c4d"};
  const std::vector<std::string> kept = {
      ".savedata013.vxr.part-0123abc",    // seven digits
      ".savedata013.vxr.part-0123abcde",  // nine
      ".savedata013.vxr.part-0123ABCD",   // not ours: upper case
      ".savedata013.vxr.part-0123abcg",   // not a digit
      "savedata013.vxr.part-0123abcd",    // no leading dot
      ".savedata101.vxr.part-0123abcd",   // no such slot
      ".savedata000.vxr.part-0123abcd",   // nor this
      ".other.vxr.part-0123abcd",         // not the runner's file
      ".vespra.vxr.bad",                  // a kept copy
      ".flag.vxr.part-1a2b3c4d.old",      // more behind it
      "x.flag.vxr.part-1a2b3c4d",         // more before it
  };
  // Each file holds its own name, so a mix-up among those that stay would show in the contents.
  for (const auto& name : removed) write_text(save() / name, "torn " + name);
  for (const auto& name : kept) write_text(save() / name, "kept " + name);
  // A folder of that name is not a file the runner wrote.
  fs::create_directories(save() / ".flag.vxr.part-99999999");
  write_text(save() / ".flag.vxr.part-99999999" / "inside", "inside");
  script("breakapp()\n");
  const run_result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> left = kept;
  // The run itself adds vespra.vxr. No flag.vxr is expected, since this script reads no message.
  left.insert(left.end(), {".flag.vxr.part-99999999", "vespra.vxr"});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(test_support::names_in(save()), left);
  for (const auto& name : kept) EXPECT_EQ(read_text(save() / name), "kept " + name);
  EXPECT_EQ(read_text(save() / ".flag.vxr.part-99999999" / "inside"), "inside");
  const std::string log = log_file();
  // Each removal is told in the log with the file's name.
  for (const auto& name : removed)
    EXPECT_NE(log.find(name + " was left by a write that was cut short; it is removed"), std::string::npos) << log;
}

TEST_F(headless_run_test, events_show_values_and_close_the_window) {
  script("wait(1000)\nbreakapp()\n");
  // Events of the same time are carried out in the order of the file. The close at 20 ms comes
  // long before the script's second is over, and the show at 30 is no longer reached, so sys_width
  // is printed once. A name without a value prints nul and is not an error.
  const run_result r =
      run("# values first\n10 show value sys_width\n10 show value start_script\n\n10 show value no_such_value\n"
          "10 show value font_bold\n20 close\n30 show value sys_width\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.starting("[value]"),
            (std::vector<std::string>{"[value] sys_width integer 800", "[value] start_script string script.txt",
                                      "[value] no_such_value nul", "[value] font_bold boolean TRUE"}));
  EXPECT_EQ(r.starting("[window]"), (std::vector<std::string>{"[window] closed 20"}));
}

TEST_F(headless_run_test, show_screen_prints_the_ui_state_descriptor_and_text) {
  script("wait(1000)\nbreakapp()\n");
  // Esc is pressed twice with a look at the screen after each press, so the two [ui] lines compare
  // the state with the menu up and with it gone again.
  const run_result r = run("10 key esc\n20 show screen\n30 key esc\n40 show screen\n50 close\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto ui = r.starting("[ui]");
  EXPECT_EQ(ui, (std::vector<std::string>{"[ui] 1 -1 0", "[ui] 0 -1 0"}));
  const auto desc = r.starting("[desc]");
  ASSERT_EQ(desc.size(), 2u);
  // Only the beginning of the descriptor is compared: the size of the screen and the colour, not
  // what follows them.
  EXPECT_EQ(desc[0].rfind("[desc] d(128,0,0,800,600,RGB(0,0,0),", 0), 0u) << desc[0];
  const auto text = r.starting("[text]");
  ASSERT_EQ(text.size(), 2u);
  EXPECT_NE(text[0].find("既読スキップ"), std::string::npos) << text[0];
  EXPECT_EQ(text[0].find('\n'), std::string::npos);
}

// The game waits a second; Esc, Down and Enter choose "Environmental setup".
constexpr const char* open_settings = "10 key esc\n20 key down\n30 key enter\n";

TEST_F(headless_run_test, the_settings_entry_takes_the_sheet_lines_as_they_come) {
  // The list counts its entries from 0 and the speeds from 1, so entry 5 stores 6. An OK that
  // leaves the value as it was does not rewrite the file, and neither does a Cancel after a
  // change.
  const struct {
    const char* what;
    std::string sheet_lines;
    const char* text_speed;  // in the system file after the run
    bool rewritten;
    // The closing time must lie between this and 1100 ms more. The sheet opens at 30 and the late
    // Cancel comes at 5030; those 5000 ms do not count for wait(1000), so the window closes near
    // 6000. Were they counted, it would close soon after 5030, below the limit of 5900.
    std::int64_t closed_after;  // the game's second ends after this
  } cases[] = {
      {"no sheet line: Cancel", "", "3", false, 1000},
      {"Cancel 5 s later: the 5 s are no game time", "5030 sheet cancel\n", "3", false, 5900},
      {"OK untouched", "100 sheet ok\n", "3", false, 1000},
      {"OK with a pair", "100 sheet ok text_speed=6\n", "6", true, 1000},
      {"OK with a pair equal to the value", "100 sheet ok text_speed=3\n", "3", false, 1000},
      {"the list set to entry 5", "100 sheet set 2010 5\n110 sheet ok\n", "6", true, 1000},
      {"set, then Cancel", "100 sheet set 2010 5\n110 sheet cancel\n", "3", false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script("wait(1000)\nbreakapp()\n");
    profile({{"text_speed", integer(3)}});
    // A first run completes the file with the defaults. Without it the second run would rewrite
    // the file for their sake, whatever the sheet did.
    ASSERT_EQ(run().status, 0);
    mark_system_file();

    // The longer run length replaces the usual 1000 ms, which would end the run before the late
    // Cancel and the rest of the game's second.
    const run_result r = run(std::string(open_settings) + c.sheet_lines, {"--run-ms", "20000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored("text_speed"), c.text_speed);
    EXPECT_EQ(system_file_rewritten(), c.rewritten);
    const auto closed = r.starting("[window] closed ");
    ASSERT_EQ(closed.size(), 1u);
    // The text up to the number, "[window] closed ", is 16 characters long.
    const std::int64_t at = std::stoll(closed[0].substr(16));
    EXPECT_GT(at, c.closed_after);
    EXPECT_LT(at, c.closed_after + 1100);
  }
}

TEST_F(headless_run_test, the_sheet_shows_the_values_of_the_pages_shown_so_far) {
  script("wait(1000)\nbreakapp()\n");
  profile({{"text_speed", integer(3)},
           {"log_mode", integer(1)},
           {"log_level", integer(2)},
           {"sys_image_buffer_count", integer(50)},
           {"effect_step", integer(25)},
           {"cd_drive", text("D:")}});
  // The sheet is shown once on its first page and once more after turning to page 3. The script's
  // wait keeps the game going meanwhile.
  const run_result r =
      run(std::string(open_settings) + "40 sheet show\n50 sheet page 3\n60 sheet show\n70 sheet cancel\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> first = {"[sheet] 2000 0",    "[sheet] 2010 2",    "[sheet] 2011 0",
                                          "[sheet] 2020 柊木", "[sheet] 2021 湊斗", "[sheet] 2022 ミナ",
                                          "[sheet] 2023 くん"};
  // The second showing repeats the first page's fields and then adds those of page 3, which were
  // missing before because that page had not been opened. text_speed 3 appears as entry 2 of its
  // list.
  std::vector<std::string> both = first;
  for (const char* line :
       {"[sheet] 2200 D:", "[sheet] 2210 0", "[sheet] 2211 2", "[sheet] 2220 50", "[sheet] 2230 10", "[sheet] 2232 0"})
    both.push_back(line);
  // The expected output is the first showing followed by the second.
  std::vector<std::string> expected = first;
  expected.insert(expected.end(), both.begin(), both.end());
  EXPECT_EQ(r.starting("[sheet]"), expected);
  // Cancel: the drive stays as typed.
  EXPECT_EQ(stored("cd_drive"), "D:");
}

TEST_F(headless_run_test, sheet_lines_that_cannot_be_read_end_with_2) {
  script("breakapp()\n");
  for (const char* line : {"10 sheet\n", "10 sheet page\n", "10 sheet press x\n", "10 sheet show 1\n",
                           "10 sheet ok =6\n", "10 sheet ok text_speed\n", "10 sheet jump\n"}) {
    SCOPED_TRACE(line);
    const run_result r = run(line);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 1: "), std::string::npos) << r.err;
  }
}

TEST_F(headless_run_test, usage_errors_end_with_2_and_the_reason) {
  script("breakapp()\n");
  const fs::path bad_events = scratch_.path() / "bad.events";
  write_text(bad_events, "10 key enter\n5 jump\n");
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"vespra", "--headless"}, "--run-ms is needed"},
      {{"vespra", "--headless", "--run-ms", "x"}, "bad --run-ms x"},
      {{"vespra", "--headless", "--run-ms", "5", "--tick-ms", "0"}, "bad --tick-ms 0"},
      {{"vespra", "--headless", "--run-ms", "5", "--dump-at", "5"}, "bad --dump-at 5"},
      {{"vespra", "--headless", "--run-ms", "5", "--bogus", "1"}, "unknown option --bogus"},
      {{"vespra", "--headless", "--run-ms", "5", "--events", bad_events.string()}, "line 2"},
      {{"vespra", "--headless", "--run-ms", "5", "--events", (scratch_.path() / "none").string()},
       "cannot read --events"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const run_result r = run_arguments(c.arguments);
    EXPECT_EQ(r.status, 2);
    // The reason is looked for inside the text, so the words around it may change without breaking
    // this test.
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // An empty output means that no box, audio call or window was recorded before the arguments
    // were refused.
    EXPECT_TRUE(r.lines.empty());
  }
}

TEST_F(headless_run_test, a_dump_is_the_frame_after_the_first_tick_at_or_past_its_time) {
  // The script paints red, waits 10 ms, then paints blue and waits long enough to still be running
  // when the run length is over.
  script(
      "fillclr(1, RGB(255, 0, 0))\npaint()\nwait(10)\nfillclr(1, RGB(0, 0, 255))\npaint()\nwait(1000)\n"
      "breakapp()\n");
  const fs::path early = scratch_.path() / "early.png";
  const fs::path late = scratch_.path() / "late.png";
  const fs::path never = scratch_.path() / "never.png";
  // With ticks of 4 ms, the dump asked for at 5 is taken at 8, while the red still stands, and the
  // one for 30 at 32, when the blue has replaced it. The run is over before 60, so the third file
  // must not exist.
  const run_result r = run("", {"--run-ms", "50", "--tick-ms", "4", "--dump-at", "5:" + early.string(), "--dump-at",
                                "30:" + late.string(), "--dump-at", "60:" + never.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(early));
  EXPECT_TRUE(fs::exists(late));
  EXPECT_FALSE(fs::exists(never));
  EXPECT_EQ(first_pixel(early), 0xFF0000u);
  EXPECT_EQ(first_pixel(late), 0x0000FFu);
  // 50 is no multiple of 4, so the run ends at the first tick past it, 52.
  EXPECT_EQ(r.starting("[window]"), (std::vector<std::string>{"[window] closed 52"}));
}

}  // namespace
}  // namespace vespra
