// Studio e･go!'s ".dat" archives: the name-list workers, "PAK0" Type-5 and
// Type-6, through their command ids where the boxes and results matter.
#include "converter/extractors/studio_ego.h"

#include "converter/app/command_table.h"
#include "current_ui_archive_fixture.h"
#include "tests/support/converter/studio_ego_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fmt = qm::studio_ego_format;
using test_support::ego_folder;
using test_support::ego_member;

// Ties a command id to the archive layout its worker reads, so one set of cases can run against
// four workers. missing_line is the whole text of the box for an absent file; it is kept per row
// because the early worker words it unlike the other three.
struct name_list_worker {
  const char* label;
  int id;
  fmt::name_list_variant variant;
  const char* missing_line;
};
const name_list_worker name_list_workers[] = {
    {"early", 40009, fmt::early, "[QuillmarchTern] ファイルが存在しません"},
    {"twinway", 40016, fmt::twinway, "[Error!] File Not Found!"},
    {"type2", 40018, fmt::type2, "[Error!] File Not Found!"},
    {"type3", 40011, fmt::type3, "[Error!] File Not Found!"},
};

// gtest finds this by argument-dependent lookup when it prints a test's parameter. Without it the
// struct would be printed as raw bytes.
void PrintTo(const name_list_worker& w, std::ostream* os) { *os << w.label; }

class name_list : public current_ui_archive_test, public ::testing::WithParamInterface<name_list_worker> {
 protected:
  // Runs the worker through its command id on one archive. The boxes and the output folder are
  // emptied first, because a test calls this several times and then compares outputs() and
  // box_lines() exactly; leftovers of one case would fail or mask the next.
  qm::command_result run(const bytes& archive) {
    ui_.boxes.clear();
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.input_picks = {write("data.dat", archive).string()};
    ui_.output_picks = {out_.string()};
    return qm::run_command(GetParam().id, ui_);
  }
};

TEST_P(name_list, members_out_as_named) {
  const auto& w = GetParam();
  struct name_case {
    const char* label;
    std::vector<ego_member> members;
    file_map expected;
  };
  // The explicit lengths keep the NULs in these names; built from a plain literal, the string
  // would stop at the first one. The 8 bytes of the second case are two NULs and six letters, and
  // the file is named by the letters. In the third case the NUL after "ab" is skipped and does not
  // end the name. a0002.bmp has no data and still has to appear, as an empty file.
  const name_case cases[] = {
      {"one entry ending at the first member", {{"only.bin", pattern(9, 1)}}, {{"only.bin", pattern(9, 1)}}},
      {"NULs before the name", {{std::string("\0\0abcdef", 8), pattern(4, 2)}}, {{"abcdef", pattern(4, 2)}}},
      {"a NUL inside the first five", {{std::string("ab\0cdef", 7), pattern(4, 3)}}, {{"abcdef", pattern(4, 3)}}},
      {"folders",
       {{"bg\\a0001.bmp", pattern(70, 4)}, {"bg\\a0002.bmp", {}}, {"se\\s1.wav", pattern(3, 5)}},
       {{"bg/a0001.bmp", pattern(70, 4)}, {"bg/a0002.bmp", {}}, {"se/s1.wav", pattern(3, 5)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(test_support::ego_name_list(w.variant, c.members)), qm::command_result::success);
    EXPECT_EQ(outputs(), c.expected);
    // Success shows exactly one box. Its bracketed prefix has a blank in it, while the damage box
    // further down has none, so the two texts cannot share one prefix.
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"[Quillmarch Tern] 処理を完了しました"}));
  }
}

TEST_P(name_list, missing_input_box) {
  EXPECT_EQ(qm::run_command(GetParam().id, ui_), qm::command_result::ended);  // no pick: the dispatch's box
  // The first run has left its own box, which would otherwise be compared with missing_line below.
  ui_.boxes.clear();
  ui_.input_picks = {(dir_ / "none.dat").string()};
  ui_.output_picks = {out_.string()};
  EXPECT_EQ(qm::run_command(GetParam().id, ui_), qm::command_result::ended);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{GetParam().missing_line}));
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

// An index that cannot end where it should: the damage box, nothing written.
TEST_P(name_list, damaged_index_writes_nothing) {
  const auto& w = GetParam();
  // Two members of 5 bytes keep the archive small, so an offset of 100000 lies far past its end,
  // while 20 still falls among the index bytes.
  const std::vector<ego_member> two = {{"first.bin", pattern(5, 1)}, {"second.bin", pattern(5, 2)}};
  struct damage_case {
    const char* label;
    bytes archive;
  };
  // The writer's third argument sets the first member's offset, the place where the index has to
  // end. The last case marks the name limit from above: 128 characters are refused here, and 127
  // are accepted after the loop.
  const damage_case cases[] = {
      {"first offset beyond the file", test_support::ego_name_list(w.variant, two, 100000)},
      {"first offset inside the index", test_support::ego_name_list(w.variant, two, 20)},
      {"index cut before the first member", slice(test_support::ego_name_list(w.variant, two), 0, 30)},
      {"name longer than its buffer", test_support::ego_name_list(w.variant, {{std::string(128, 'n'), pattern(2)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.archive), qm::command_result::ended);
    // The index has to be checked before a file is written: even first.bin, listed first, must not
    // be left behind.
    EXPECT_TRUE(outputs().empty());
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります"}));
  }
  // The longest name that fits is a member.
  EXPECT_EQ(run(test_support::ego_name_list(w.variant, {{std::string(127, 'n'), pattern(2)}})),
            qm::command_result::success);
  // Counts the file without comparing its name or bytes; the point is that 127 characters are not
  // taken for damage.
  EXPECT_EQ(outputs().size(), 1u);
}

// Runs the suite's tests once for each table row. The labels become part of the test names, where
// gtest allows letters, digits and underscores, so a new row's label must keep to those.
INSTANTIATE_TEST_SUITE_P(each_worker, name_list, ::testing::ValuesIn(name_list_workers),
                         [](const auto& info) { return std::string(info.param.label); });

// Calls the worker itself, without the dispatch, and passes out_ as it is where the other direct
// calls pass output(). The member's path must be joined to the folder with a separator; plain
// concatenation would put the file in a folder beside out_.
TEST_F(current_ui_archive_test, twinway_folder_without_separator) {
  auto input = write("data.dat", test_support::ego_name_list(fmt::twinway, {{"a\\b.bin", pattern(3)}}));
  // The worker reports success as 1; the command_result values belong to run_command.
  EXPECT_EQ(qm::extract_studio_ego_twinway(ui_, {.input = input, .output = out_}), 1);
  EXPECT_EQ(outputs(), (file_map{{"a/b.bin", pattern(3)}}));
}

TEST(studio_ego_commands, rows) {
  using namespace std::string_view_literals;
  const auto& table = qm::standard_command_table();
  // The sv suffix carries the full length of each filter, its NULs included. As plain char
  // pointers the strings would end after the description, and a wrong pattern or a lost closing
  // NUL would go unseen.
  const std::pair<std::vector<int>, std::string_view> groups[] = {
      {{40009, 40010, 40014, 40015, 40016, 40017}, "Studio e･go! Archive\0*.dat\0\0"sv},
      {{40018}, "Studio e･go! Archive TypeⅡ\0*.dat\0\0"sv},
      {{40011, 40034, 40042, 40043, 40064, 40065, 40069, 40166, 40167, 40206},
       "Studio e･go! Archive TypeⅢ\0*.dat\0\0"sv},
      {{40234}, "Studio e･go! Archive Type-5\0*.dat\0\0"sv},
      {{200, 220, 221, 230, 40239}, "Studio e･go! Archive Type-6\0*.dat\0\0"sv},
  };
  for (const auto& [ids, filter] : groups)
    for (int id : ids) {
      SCOPED_TRACE(id);
      const qm::command_row* row = table.find(id);
      // Stops the test before row is dereferenced; the ids after a missing one are then not looked
      // at.
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->filter, filter);
      EXPECT_EQ(row->output, qm::output_kind::folder);
      EXPECT_TRUE(row->notices.empty());
    }
}

// ---- "PAK0" Type-5 -----------------------------------------------------------------

TEST_F(current_ui_archive_test, type5_first_music_member_removed_after_extraction) {
  // track.mp3 stands first and must be gone at the end, while voice.ogg, also a sound file but in
  // third place, stays. The two members left over show that the removal takes one file and not the
  // folder's contents.
  const std::vector<ego_member> members = {
      {"track.mp3", pattern(40, 1)}, {"cg\\title.bmp", pattern(30, 2)}, {"voice.ogg", pattern(20, 3)}};
  // The outcome has to be the same for three values of the marker byte. The folder is rebuilt in
  // between, or files from the run before could satisfy the comparison.
  for (std::uint8_t marker : {std::uint8_t('b'), std::uint8_t('v'), std::uint8_t('x')}) {
    SCOPED_TRACE(marker);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.boxes.clear();
    auto input = write("gp.dat", test_support::ego_pak0_type5(members, marker, 9));
    EXPECT_EQ(qm::extract_studio_ego_pak0_type5(ui_, {.input = input, .output = output()}), 1);
    EXPECT_EQ(outputs(), (file_map{{"cg/title.bmp", pattern(30, 2)}, {"voice.ogg", pattern(20, 3)}}));
    // Called directly, the worker shows no box on success; the completion box appears in the tests
    // that go through run_command.
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

// The byte stays in the name; a name with a control character is then refused by
// name (no game names a file so), shown whole and escaped, and the rest is written.
TEST_F(current_ui_archive_test, type5_separator_among_first_five_is_kept) {
  // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
  // and b, c, d, e and f are hex digits. Joined, it would be one oversized escape and not a
  // control byte with five letters after it.
  auto input = write("gp.dat", test_support::ego_pak0_type5({{"a\x07"
                                                              "bcdef",
                                                              pattern(4, 1)},
                                                             {"second", pattern(2)}}));
  // A refused member does not fail the run: the return is still 1, and the box is the sign that
  // something was left out.
  EXPECT_EQ(qm::extract_studio_ego_pak0_type5(ui_, {.input = input, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"second", pattern(2)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // The needle begins with a newline, so the name has to open its own line in the box. The doubled
  // backslash makes "\x07" four visible characters, the escaped form, and not the control byte.
  EXPECT_NE(ui_.boxes[0].text.find("\na\\x07bcdef: 名前に制御文字があります"), std::string::npos) << ui_.boxes[0].text;
}

TEST_F(current_ui_archive_test, type5_first_member_outside_leaves_users_file) {
  auto pak = test_support::ego_pak0_type5({{"track.mp3", pattern(40, 1)}, {"other.bin", pattern(3, 2)}});
  // Copies the sound archive into a writer so that one field can be patched in place; the second
  // member's entry stays intact and must still be extracted.
  test_support::byte_writer w;
  w.bytes(pak);
  w.patch_le32(fmt::type5_entries_at, 0x100000);  // the first member starts far past the end
  auto input = write("gp.dat", w.take());
  // A file of the user's with the first member's name, but other contents. That member is music
  // and cannot be written here, so a removal that went by name alone would delete this file.
  test_support::write_file(out_ / "track.mp3", pattern(7, 9));
  EXPECT_EQ(qm::extract_studio_ego_pak0_type5(ui_, {.input = input, .output = output()}), 1);
  EXPECT_EQ(outputs(), (file_map{{"track.mp3", pattern(7, 9)}, {"other.bin", pattern(3, 2)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("track.mp3"), std::string::npos);
}

// Gives each id two bad inputs: a file that exists in another layout, then a path with no file.
// They must end in different boxes, so that a missing file is not reported as a wrong format.
TEST_F(current_ui_archive_test, pak0_refusals_and_missing_input) {
  struct refusal_case {
    int id;
    const char* line;
  };
  // Five ids share the Type-6 line and 40234 has its own. The middle dot in these lines is the
  // full-width one, while the filters in the command table use the half-width one; the texts are
  // compared exactly, so the difference matters.
  const refusal_case cases[] = {
      {40234, "[QuillmarchTern] Studio e・go! Type-Ⅴフォーマットではありません"},
      {200, "[QuillmarchTern] Studio e・go! Type-6フォーマットではありません"},
      {220, "[QuillmarchTern] Studio e・go! Type-6フォーマットではありません"},
      {221, "[QuillmarchTern] Studio e・go! Type-6フォーマットではありません"},
      {230, "[QuillmarchTern] Studio e・go! Type-6フォーマットではありません"},
      {40239, "[QuillmarchTern] Studio e・go! Type-6フォーマットではありません"},
  };
  auto not_pak0 = write("x.dat", test_support::ego_name_list(fmt::type3, {{"abcdef", pattern(3)}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ui_.boxes.clear();
    ui_.input_picks = {not_pak0.string()};
    ui_.output_picks = {out_.string()};
    EXPECT_EQ(qm::run_command(c.id, ui_), qm::command_result::ended);
    EXPECT_EQ(box_lines(), (std::vector<std::string>{c.line}));
    // Nothing empties out_ in this loop, so a file written for one id would also fail the ids
    // after it.
    EXPECT_TRUE(outputs().empty());

    ui_.boxes.clear();
    ui_.input_picks = {(dir_ / "none.dat").string()};
    ui_.output_picks = {out_.string()};
    EXPECT_EQ(qm::run_command(c.id, ui_), qm::command_result::ended);
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"[QuillmarchTern] ファイルが存在しません"}));
  }
}

// ---- "PAK0" Type-6 -----------------------------------------------------------------

class type6 : public current_ui_archive_test, public ::testing::WithParamInterface<int> {};

TEST_P(type6, folders_take_their_files) {
  struct folder_case {
    const char* label;
    bytes archive;
    file_map expected;
    const char* absent = nullptr;  // a folder that must not be made
  };
  // The bracketed labels are running file counts. In [0,2,3] cg starts at file 0 and se at file 2,
  // with 3 files in total, so cg takes files 0 and 1 and se takes file 2. In [0,0,3] both start at
  // 0, which leaves cg an empty range and gives se files 0 to 2. An empty folder name adds no path
  // level, and files outside the folders' ranges go to the top.
  const folder_case cases[] = {
      {"[0,2,3]",
       test_support::ego_pak0_type6(
           {{"cg", {{"a.bmp", pattern(5, 1)}, {"b.bmp", pattern(6, 2)}}}, {"se", {{"c.wav", pattern(7, 3)}}}}),
       {{"cg/a.bmp", pattern(5, 1)}, {"cg/b.bmp", pattern(6, 2)}, {"se/c.wav", pattern(7, 3)}}},
      {"[0,0,3]: cg holds nothing",
       test_support::ego_pak0_type6({{"cg", {}}, {"se", {{"a", pattern(1, 1)}, {"b", pattern(2, 2)}, {"c", {}}}}}),
       {{"se/a", pattern(1, 1)}, {"se/b", pattern(2, 2)}, {"se/c", {}}},
       "cg"},
      {"an empty folder name",
       test_support::ego_pak0_type6({{"", {{"top.bin", pattern(4, 1)}}}, {"sub", {{"x.bin", pattern(3, 2)}}}}),
       {{"top.bin", pattern(4, 1)}, {"sub/x.bin", pattern(3, 2)}}},
      {"files no folder covers",
       test_support::ego_pak0_type6({{"cg", {{"a.bmp", pattern(5, 1)}}}}, {{"loose.txt", pattern(2, 2)}}),
       {{"cg/a.bmp", pattern(5, 1)}, {"loose.txt", pattern(2, 2)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.boxes.clear();
    ui_.input_picks = {write("data.dat", c.archive).string()};
    ui_.output_picks = {out_.string()};
    EXPECT_EQ(qm::run_command(GetParam(), ui_), qm::command_result::success);
    EXPECT_EQ(outputs(), c.expected);
    EXPECT_EQ(box_lines(), (std::vector<std::string>{"[Quillmarch Tern] 処理を完了しました"}));
    // The expected map lists files with their bytes and cannot say that an empty folder is absent,
    // so the path itself is looked up.
    if (c.absent) {
      EXPECT_FALSE(std::filesystem::exists(out_ / c.absent));
    }
  }
}

// A stored name that names a drive is refused as every layout refuses it, also
// when its folder's name would stand before it; the rest is written.
TEST_P(type6, drive_names_are_refused_inside_folders_too) {
  struct drive_case {
    const char* label;
    bytes archive;
    const char* refused;  // the name listed as not written; nullptr: the run succeeds
    file_map expected;
  };
  // A drive is one letter and a colon at the start, upper or lower case. Joined to its folder,
  // "C:evilD.bin" would no longer begin with a drive, so the stored name has to be tested by
  // itself. When the folder is the drive, the joined name "C:\x.bin" is the one refused.
  // "ab:c.bin" has its colon in third place and passes.
  const drive_case cases[] = {
      {"in a folder",
       test_support::ego_pak0_type6({{"bg", {{"C:evilD.bin", pattern(5, 1)}, {"ok.bin", pattern(4, 2)}}}}),
       "C:evilD.bin",
       {{"bg/ok.bin", pattern(4, 2)}}},
      {"lower case, in the second folder",
       test_support::ego_pak0_type6({{"bg", {{"ok.bin", pattern(4, 2)}}}, {"se", {{"d:x.wav", pattern(3, 3)}}}}),
       "d:x.wav",
       {{"bg/ok.bin", pattern(4, 2)}}},
      {"no folder covers it",
       test_support::ego_pak0_type6({{"bg", {{"ok.bin", pattern(4, 2)}}}}, {{"C:top.bin", pattern(2, 4)}}),
       "C:top.bin",
       {{"bg/ok.bin", pattern(4, 2)}}},
      {"the folder names a drive",
       test_support::ego_pak0_type6({{"C:", {{"x.bin", pattern(3, 5)}}}}, {{"ok.bin", pattern(4, 2)}}),
       "C:\\x.bin",
       {{"ok.bin", pattern(4, 2)}}},
      {"a colon later in the name",
       test_support::ego_pak0_type6({{"bg", {{"ab:c.bin", pattern(4, 6)}}}}),
       nullptr,
       {{"bg/ab:c.bin", pattern(4, 6)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.boxes.clear();
    ui_.input_picks = {write("data.dat", c.archive).string()};
    ui_.output_picks = {out_.string()};
    // Kept in a variable because the expected result depends on the case, while the files are
    // compared either way.
    const auto r = qm::run_command(GetParam(), ui_);
    EXPECT_EQ(outputs(), c.expected);
    if (!c.refused) {
      EXPECT_EQ(r, qm::command_result::success);
      continue;
    }
    // One refused name makes the command end without success, although the good members were
    // written.
    EXPECT_EQ(r, qm::command_result::ended);
    // Must hold before boxes[0] is read; it prints the lines when the count is off.
    ASSERT_EQ(ui_.boxes.size(), 1u) << ::testing::PrintToString(box_lines());
    // The ": " after the name ties the match to the entry that gives the reason. The search is for
    // a substring, so a folder shown in front of the name would pass as well.
    EXPECT_NE(ui_.boxes[0].text.find(std::string(c.refused) + ": "), std::string::npos) << ui_.boxes[0].text;
  }
}

// The same five ids stand in the command table test and in the refusal cases; keep the three lists
// in step.
INSTANTIATE_TEST_SUITE_P(each_id, type6, ::testing::Values(200, 220, 221, 230, 40239));

}  // namespace
}  // namespace plain_archive_test
