/*
 * Exercises the launcher against converter files built on the spot: filler standing for an image,
 * the carried programs, then a footer that says where each one lies. The programs are shell
 * scripts that leave a marker file, so a test learns from outside the process whether a script ran
 * and from which path. A headless user interface collects the message boxes, and most checks pair
 * those boxes with what is left on disk. The last test goes through the command table instead and
 * compares the boxes with the launcher entries.
 */
#include "converter/app/launcher.h"

#include "converter/app/command_table.h"
#include "platform/headless_ui.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using test_support::read_file;
using test_support::write_file;

// Everything a test writes lies under one scratch root. The marker path reaches the started script
// through the environment, which a child process inherits, so it has to be set before any launch.
class launcher_test : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::scratch_dir("launcher");
    // Only "system" is made here. The "launch" folder below it is left to the launcher, which is
    // what lets a test check the mode it was created with.
    fs::create_directories(root / "system");
    marker = root / "marker";
    ::setenv("QM_LAUNCH_MARKER", marker.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QM_LAUNCH_MARKER");
    fs::remove_all(root);
  }

  // A converter file: an image, then the given programs, then the footer.
  fs::path make_converter(const std::vector<std::pair<int, std::string>>& programs) {
    // Offsets are counted from the start of the file, so the first program lies at 3000. An empty
    // text adds no bytes but still gets a record, with size 0.
    bytes file(3000, 0xCC);  // stands in for the executable image
    std::vector<carried_range> ranges;
    for (const auto& [id, text] : programs) {
      ranges.push_back({id, file.size(), text.size()});
      file.insert(file.end(), text.begin(), text.end());
    }
    auto footer = encode_carried_footer(3000, ranges);
    file.insert(file.end(), footer.begin(), footer.end());
    fs::path p = root / "converter";
    write_file(p, file);
    return p;
  }

  fs::path root, marker;
};

// Records where it ran from and that its own file was there, then exits.
const std::string marker_program = "#!/bin/sh\n[ -f \"$0\" ] && printf '%s' \"$0\" > \"$QM_LAUNCH_MARKER\"\n";

// The script writes its own path only if its file still exists at that moment. A filled marker
// together with a missing file afterwards therefore shows that deletion came after the program had
// started.
TEST_F(launcher_test, writes_the_program_privately_starts_it_and_deletes_it) {
  auto conv = make_converter({{40059, ""}, {199, "#!/bin/sh\nexit 1\n"}, {203, marker_program}, {0, ""}});
  platform::headless_ui ui;
  EXPECT_EQ(launch_carried_program(ui, 203, conv, root / "system"), 0);
  EXPECT_TRUE(ui.boxes.empty());
  const fs::path expected = root / "system" / "launch" / "wardpak.dll";
  std::ifstream in(marker);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected.string());
  EXPECT_FALSE(fs::exists(expected));
  struct stat st {};
  ASSERT_EQ(::stat((root / "system" / "launch").c_str(), &st), 0);
  // Owner access only: no other user can read, replace or list what is put in the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(launcher_test, a_program_that_is_not_carried_shows_process_error_and_starts_nothing) {
  auto conv = make_converter({{40059, ""}, {203, marker_program}, {40251, ""}});
  // Program 203 is carried in the same file, so the absent marker also shows that no other program
  // was started in place of the one asked for.
  for (int id : {40059, 40251, 222}) {  // empty ranges, and one missing from the footer
    SCOPED_TRACE(id);
    platform::headless_ui ui;
    launch_carried_program(ui, id, conv, root / "system");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ProcessError");
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_FALSE(fs::exists(marker));
  }
  // A program that will not start (no interpreter line, not an executable format).
  auto broken = make_converter({{203, "not a program"}});
  platform::headless_ui ui;
  launch_carried_program(ui, 203, broken, root / "system");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ProcessError");
  EXPECT_FALSE(fs::exists(root / "system" / "launch" / "wardpak.dll"));
}

// A program that ran but failed, or was killed, or never became a program:
// the user is told, and its file is gone all the same.
TEST_F(launcher_test, a_program_that_fails_shows_process_error_and_is_deleted) {
  // The flag says whether the script gets as far as writing the marker, which happens before it
  // exits or kills itself through $$, its own process id. The last program is only the first 6
  // bytes of an ELF header. Its literal is split after \x7f because the E that follows is a hex
  // digit and would be read as part of the escape.
  const std::vector<std::tuple<const char*, std::string, bool>> cases = {
      {"status 3", marker_program + "exit 3\n", true},
      {"status 1", marker_program + "exit 1\n", true},
      {"killed", marker_program + "kill -9 $$\n", true},
      {"cut short",
       std::string("\x7f"
                   "ELF\x02\x01",
                   6),
       false},
  };
  const fs::path target = root / "system" / "launch" / "wardpak.dll";
  for (const auto& [name, program, runs] : cases) {
    SCOPED_TRACE(name);
    // The cases share one marker path, so a marker left by an earlier case would make a program
    // that never ran look as if it had.
    fs::remove(marker);
    auto conv = make_converter({{203, program}});
    platform::headless_ui ui;
    // The return value stays 0 even when the program fails; the box is the only sign of the
    // failure.
    EXPECT_EQ(launch_carried_program(ui, 203, conv, root / "system"), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ProcessError");
    EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
    EXPECT_EQ(ui.boxes[0].flags, platform::mb_ok);
    EXPECT_EQ(fs::exists(marker), runs);
    EXPECT_FALSE(fs::exists(target));
  }
}

// Checks that the untouched footer reads back correctly, then damages it one byte at a time, so a
// refusal can only come from that byte.
TEST_F(launcher_test, malformed_footers_carry_nothing) {
  auto conv = make_converter({{203, marker_program}});
  const bytes good = read_file(conv);
  auto layout = read_carried_layout(conv);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->image_size, 3000u);
  ASSERT_EQ(layout->ranges.size(), 1u);
  EXPECT_EQ(layout->ranges[0].offset, 3000u);
  EXPECT_EQ(layout->ranges[0].size, marker_program.size());

  // One program means one record, directly before the trailer. Numbers are little-endian: the
  // offset 3000 is B8 0B, and clearing its second byte gives 184, inside the image. Setting the
  // low byte of the 64-byte size to 255 makes the range end at 3255, though the programs end at
  // 3064.
  const std::size_t trailer = good.size() - carried_trailer_size, record = trailer - carried_record_size;
  auto patched = [&](std::size_t at, std::uint8_t value) {
    bytes b = good;
    b[at] = value;
    return b;
  };
  const std::vector<std::pair<const char*, bytes>> cases = {
      {"no magic", patched(good.size() - 1, '0')},
      {"count beyond the file", patched(trailer + 3, 0x7F)},
      {"count too large", patched(trailer, 65)},
      {"image past the data", patched(trailer + 4 + 7, 1)},
      {"range past the data", patched(record + 4 + 8, 0xFF)},
      {"offset inside the image", patched(record + 4 + 1, 0)},
      {"too short", bytes(good.end() - 10, good.end())},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    write_file(conv, content);
    EXPECT_FALSE(read_carried_layout(conv));
    platform::headless_ui ui;
    launch_carried_program(ui, 203, conv, root / "system");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "ProcessError");
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST(launch_commands, show_their_description_then_process_error_for_this_test_program) {
  // The test program carries nothing, so every launch ends in "ProcessError".
  const std::vector<std::pair<int, unsigned>> launches = {{40059, 0},
                                                          {40158, platform::mb_ok},
                                                          {40188, platform::mb_ok},
                                                          {40241, platform::mb_ok},
                                                          {199, platform::mb_iconinformation},
                                                          {203, platform::mb_ok},
                                                          {0, platform::mb_ok},
                                                          {222, platform::mb_ok},
                                                          {40251, platform::mb_ok}};
  // Command 40059 has no description box, so its error box is the only one. The others show the
  // description first, with the flags listed here.
  for (const auto& [id, flags] : launches) {
    SCOPED_TRACE(id);
    platform::headless_ui ui;
    EXPECT_EQ(run_command(standard_command_table(), id, ui), command_result::ended);
    const bool described = id != 40059;
    ASSERT_EQ(ui.boxes.size(), described ? 2u : 1u);
    if (described) {
      EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
      EXPECT_EQ(ui.boxes[0].flags, flags);
      EXPECT_EQ(ui.boxes[0].text, find_launcher_entry(id)->description);
    }
    EXPECT_EQ(ui.boxes.back().text, "ProcessError");
  }
  // Two ids may name the same file, so a file name does not identify a launcher entry.
  EXPECT_EQ(find_launcher_entry(0)->file_name, find_launcher_entry(222)->file_name);
}

}  // namespace
}  // namespace qm
