// The FilePack and LIB index readers, the song-title rules, and what FilePack
// does when its Ogg question is answered neither Yes nor No.
#include "converter/extractors/filepack_archives.h"

#include "common/ordered_ahead.h"
#include "plain_archive_fixture.h"
#include "platform/environment.h"
#include "tests/support/converter/filepack_archive_writers.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;
using namespace std::string_view_literals;

TEST(filepack_reader, names_inverted_back_and_ranges_in_order) {
  const std::string full(32, 'n');  // fills its field: no NUL to end it
  // The last entry has neither name nor data and must still come back as a member, not be taken
  // for the end of the index.
  const auto pak = test_support::filepack_pak({{"cg\\a.pga", pattern(20, 1)}, {full, pattern(3, 2)}, {"", {}}});
  const auto members = qm::read_filepack_index(qm::byte_reader(pak));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "cg\\a.pga");
  EXPECT_EQ(members[1].name, full);
  EXPECT_EQ(members[2].name, "");
  // The data follows a 12-byte header and three 40-byte entries, so it starts at 132. The first
  // member is then 132 to 152 and the second 152 to 155, with the end one past the last byte.
  const std::uint64_t data = 12 + 3 * 40;
  EXPECT_EQ(members[0].start, data);
  EXPECT_EQ(members[0].end, data + 20);
  EXPECT_EQ(members[1].start, data + 20);
  EXPECT_EQ(members[1].end, data + 23);
  // The padding is stored as 0xFF.
  EXPECT_EQ(pak[12 + 8], 0xFF);
}

// Each refusal has its own exception type, and the checks have an order: the count limit comes
// before the test that the index fits in the file.
TEST(filepack_reader, refusals) {
  using test_support::byte_writer;
  // 8 bytes of magic, 4 of count and 40 of zeros make 52 bytes, which is room for exactly one
  // entry whatever count is stored.
  auto with_count = [](std::uint32_t n) { return byte_writer().text("FilePack").le32(n).fill(40).take(); };
  // This count does not fit in the file either, yet the limit is what must be reported.
  EXPECT_THROW(qm::read_filepack_index(qm::byte_reader(with_count(15'001))), qm::too_many_members);
  EXPECT_THROW(qm::read_filepack_index(qm::byte_reader(with_count(2))), qm::format_error);  // 2 entries, 1 in file
  EXPECT_NO_THROW(qm::read_filepack_index(qm::byte_reader(with_count(1))));
  // The magic is compared with case: only the last letter differs here. The next check has a file
  // shorter than the magic, which counts as a wrong magic too.
  EXPECT_THROW(qm::read_filepack_index(qm::byte_reader(byte_writer().text("FilePacK").le32(0).take())),
               qm::wrong_magic);
  EXPECT_THROW(qm::read_filepack_index(qm::byte_reader(byte_writer().text("File").take())), qm::wrong_magic);
}

TEST(lib_reader, both_entry_shapes) {
  // The 36-character name is longer than the 32 characters one layout keeps, so it shows which
  // name width the reader used.
  const std::vector<archive_entry> members = {{"se\\a.wav", pattern(9, 1)}, {std::string(36, 'x'), pattern(4, 2)}};
  struct shape_case {
    const char* label;
    qm::filepack_archives_format::lib_layout layout;
    std::string second_name;
  };
  // The same members go through both layouts. Libpack cuts the second name to 32 characters, light
  // keeps all 36, and the entry size stays 48 in both.
  const shape_case cases[] = {{"libpack", qm::filepack_archives_format::libpack_layout, std::string(32, 'x')},
                              {"light", qm::filepack_archives_format::light_lib_layout, std::string(36, 'x')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto lib = test_support::lib_archive(members, c.layout);
    const auto got = qm::read_lib_index(qm::byte_reader(lib), c.layout);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "se\\a.wav");
    EXPECT_EQ(got[1].name, c.second_name);
    // Header 16 plus two entries of 48 gives 112 for the first start. The members hold 9 and 4
    // bytes, so the second ends at 112 + 13 = 125.
    EXPECT_EQ(got[0].start, 16u + 2 * 48);
    EXPECT_EQ(got[1].end, 16u + 2 * 48 + 13);
  }
}

// The two layouts have different count limits: 5,001 is over the limit for libpack, while light
// reports too many members at 5,701.
TEST(lib_reader, refusals) {
  using test_support::byte_writer;
  // A 16-byte header with the count at offset 8, then 48 zero bytes: one entry fits, so any larger
  // count also runs past the file.
  auto lib = [](std::uint32_t n) { return byte_writer().text("LIB"sv).u8(0).le32(0).le32(n).le32(0).fill(48).take(); };
  EXPECT_THROW(qm::read_lib_index(qm::byte_reader(lib(5'001)), qm::filepack_archives_format::libpack_layout),
               qm::too_many_members);
  EXPECT_THROW(qm::read_lib_index(qm::byte_reader(lib(5'001)), qm::filepack_archives_format::light_lib_layout),
               qm::format_error);
  EXPECT_THROW(qm::read_lib_index(qm::byte_reader(lib(5'701)), qm::filepack_archives_format::light_lib_layout),
               qm::too_many_members);
  EXPECT_EQ(qm::read_lib_index(qm::byte_reader(lib(1)), qm::filepack_archives_format::light_lib_layout).size(), 1u);
  // The fourth byte belongs to the magic and must be 0. Here it is a letter, and the rest of the
  // header is zeros.
  EXPECT_THROW(qm::read_lib_index(qm::byte_reader(byte_writer().text("LIBX").fill(12).take()),
                                  qm::filepack_archives_format::libpack_layout),
               qm::wrong_magic);
}

TEST(filepack_titles, track_number_from_the_two_characters_before_the_extension) {
  struct track_case {
    std::string_view name;
    int n;
  };
  // Reading stops at the first character that is not a digit: "1a" gives 1 and "AB" gives 0. A
  // name with a single character before the extension uses just that one, and an empty stem gives
  // 0.
  const track_case cases[] = {{"bgm12.ogg", 12}, {"BGM\\bgm00.ogg", 0}, {"bgm27.ogg", 27}, {"bgmAB.ogg", 0},
                              {"bgm1a.ogg", 1},  {"2.ogg", 2},          {".ogg", 0},       {"x07.ogg", 7}};
  for (const auto& c : cases) EXPECT_EQ(qm::filepack_track_number(c.name), c.n) << c.name;
  EXPECT_EQ(qm::filepack_song_title(12), "瓶詰め妖精");
  EXPECT_EQ(qm::filepack_song_title(26), "貴方にとどけ");
  // Numbers outside the titled range fall back to one shared title, on both sides: 0 below it, 27
  // just past the last one.
  for (int n : {0, 27, 99}) EXPECT_EQ(qm::filepack_song_title(n), "Touch My Heart Title Ver.");
  ASSERT_EQ(qm::libpack_song_titles().size(), 35u);
  EXPECT_EQ(qm::libpack_song_titles()[0], "Flower Garden");
  EXPECT_EQ(qm::libpack_song_titles()[34], "夏色の願い -Ending-");
}

// A window whose Ogg question comes back as neither Yes nor No.
class neither_ui : public platform::headless_ui {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    // The base class is called first so that the question is still recorded in boxes, where the
    // test counts it. Only its answer is replaced, and other boxes keep theirs.
    const int a = headless_ui::message_box(text, caption, flags);
    return caption == "ogg検出" ? 0 : a;
  }
};

// The error log is written to the working directory, so these tests run with the scratch folder as
// that directory.
class filepack_neither : public archive_test {
 protected:
  void SetUp() override {
    archive_test::SetUp();
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is put back for later tests, and
    // before the base teardown to mirror the setup order.
    std::filesystem::current_path(before_);
    archive_test::TearDown();
  }
  std::filesystem::path before_;
};

TEST_F(filepack_neither, e361_box_and_log_then_asked_again) {
  const auto ogg = test_support::encode_vorbis(test_support::test_tone(2000, 2, 44100), {});
  const bytes o(ogg.begin(), ogg.end());
  auto pak =
      write("bgm.pak", test_support::filepack_pak({{"bgm01.ogg", o}, {"note.txt", pattern(5)}, {"bgm12.ogg", o}}));
  neither_ui ui;
  // The result is 0 although the text file between the two Ogg members is written: a failed member
  // marks the run as failed without ending it.
  EXPECT_EQ(qm::extract_palette_filepack(ui, {.id = 157, .input = pak, .output = output()}), 0);

  int questions = 0, e361 = 0;
  for (const auto& b : ui.boxes) {
    questions += b.caption == "ogg検出";
    if (b.caption == "E-361") {
      ++e361;
      EXPECT_EQ(platform::headless_ui::box_line(b.caption, b.text), "[E-361] QuillmarchTern");
      EXPECT_EQ(b.flags, platform::mb_iconwarning);
    }
  }
  EXPECT_EQ(questions, 2);  // asked again at the second Ogg member
  EXPECT_EQ(e361, 2);
  const bytes log_bytes = test_support::read_file(dir_ / "QuillmarchErrLog.asd");
  const std::string log(log_bytes.begin(), log_bytes.end());
  // The comparison is with the whole file: two errors leave a single record, not two in a row.
  EXPECT_EQ(log, "Username=" + platform::user_name() + "\nErrorCode=E-361\nFlagCount=8");
  EXPECT_EQ(outputs(), (file_map{{"note.txt", pattern(5)}}));
}

// An empty member is data: its name is created as an empty file, in a folder too,
// with threads ahead or without, and the run counts it as written.
TEST_F(archive_test, filepack_empty_members_are_created) {
  for (const int threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    common::fixed_ahead_threads = threads;
    // Every thread count expects the same files, so leftovers from the previous pass would hide a
    // member that was not created.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ui_.boxes.clear();
    auto pak =
        write("data.pak",
              test_support::filepack_pak(
                  {{"a.bin", pattern(5, 1)}, {"empty.txt", {}}, {"sub\\none.dat", {}}, {"b.bin", pattern(6, 2)}}));
    EXPECT_EQ(qm::extract_palette_filepack(ui_, {.id = 155, .input = pak, .output = output()}), 1);
    EXPECT_EQ(outputs(),
              (file_map{{"a.bin", pattern(5, 1)}, {"empty.txt", {}}, {"sub/none.dat", {}}, {"b.bin", pattern(6, 2)}}));
    // The streamed text is evaluated only when the check fails, that is when there is a box, so
    // front() is not called on an empty list.
    EXPECT_TRUE(ui_.boxes.empty()) << box_texts().front();
  }
  // The setting is global and outlives the test, so the fixed thread count is taken off again for
  // the tests that follow.
  common::fixed_ahead_threads = -1;
}

}  // namespace
}  // namespace plain_archive_test
