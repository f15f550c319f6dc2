// The media tools' menu commands through the standard table, headless.
#include "converter/app/command_table.h"
#include "platform/headless_ui.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::headless_ui;
using qm::command_result;
namespace fs = std::filesystem;

// Gives the running test its own folder, named after it, so it must be called from inside a test
// body. The folder is wiped first, because an output left by an earlier run or loop pass would
// satisfy the exists checks. Only the empty out folder is created; each test writes its own input.
fs::path scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::path(QM_BINARY_DIR) / "test-home" / "media-commands" / info->name();
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  return dir;
}

// Binary mode keeps the bytes as they are on disk. A missing file reads as an empty string, so a
// comparison on it fails instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before a command opens it.
void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Queues one input file and one output folder. The folder carries no file name: the command takes
// that from the input, so a.wav becomes out/a.ogg.
headless_ui picking(const fs::path& input, const fs::path& output) {
  headless_ui ui;
  ui.input_picks = {input.string()};
  ui.output_picks = {output.string()};
  return ui;
}

struct tool_case {
  int id;
  const char* description;
  const char* pattern;
};

class MediaCommandFilters : public ::testing::TestWithParam<tool_case> {};

TEST_P(MediaCommandFilters, PickerShowsTheToolsFilter) {
  const auto& c = GetParam();
  headless_ui ui;  // no picks queued: the input pick is cancelled
  EXPECT_EQ(qm::run_command(c.id, ui), command_result::ended);
  // The filter is recorded even though the pick is then cancelled. The size asserts stop the test
  // before an empty vector is indexed.
  ASSERT_EQ(ui.pick_filters.size(), 1u);
  ASSERT_EQ(ui.pick_filters[0].size(), 1u);
  EXPECT_EQ(ui.pick_filters[0][0].description, c.description);
  EXPECT_EQ(ui.pick_filters[0][0].pattern, c.pattern);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ファイルに問題があります");
}

INSTANTIATE_TEST_SUITE_P(Tools, MediaCommandFilters,
                         ::testing::Values(tool_case{40120, "WAVE Sound (*.wav)", "*.wav"},
                                           tool_case{40121, "Ogg Vorbis PCM (*.ogg)", "*.ogg"},
                                           tool_case{40098, "Ogg Vorbis PCM (*.ogg)", "*.ogg"},
                                           tool_case{40099, "Portable Network Graphics (*.png)", "*.png"}));

// Follows one WAVE through to its report box, whose text has to match to the last space.
TEST(MediaCommands, WaveToOggReportsBothSizes) {
  const fs::path dir = scratch();
  write_file(dir / "a.wav",
             test_support::make_wave(test_support::pcm16_bytes(test_support::test_tone(8000, 2, 44100))));
  headless_ui ui = picking(dir / "a.wav", dir / "out");
  EXPECT_EQ(qm::run_command(40120, ui), command_result::success);
  const fs::path ogg = dir / "out" / "a.ogg";
  ASSERT_TRUE(fs::exists(ogg));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
  EXPECT_EQ(ui.boxes[0].flags, platform::mb_iconinformation);
  // The encoded size isn't known beforehand, so both sizes are read from disk after the run. The
  // two lines end in "bytes" and "Bytes", and that difference is part of the expected text.
  EXPECT_EQ(ui.boxes[0].text,
            "              変換完了                  \n"
            "                                        \n"
            "OriginalData  :[" +
                (dir / "a.wav").string() + "]:" + std::to_string(fs::file_size(dir / "a.wav")) + "bytes\n" +
                "CompressedData:[" + ogg.string() + "]:" + std::to_string(fs::file_size(ogg)) + "Bytes\n");
  EXPECT_TRUE(fs::exists(dir / "a.wav"));
}

TEST(MediaCommands, OggToWaveKeepsThePickedFile) {
  for (int id : {40121, 40098}) {
    // Called on each pass, so the second id can't pass on the a.wav left by the first.
    const fs::path dir = scratch();
    write_file(dir / "a.ogg", test_support::encode_vorbis(test_support::test_tone(3000, 2, 44100), {}));
    headless_ui ui = picking(dir / "a.ogg", dir / "out");
    EXPECT_EQ(qm::run_command(id, ui), command_result::success) << id;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "処理を完了しました");
    // A 44-byte header, then 3000 frames of 2 channels at 2 bytes a sample: 44 + 12000 = 12044
    // bytes.
    EXPECT_EQ(fs::file_size(dir / "out" / "a.wav"), 44u + 3000u * 4);
    EXPECT_TRUE(fs::exists(dir / "a.ogg"));
  }
}

TEST(MediaCommands, PngToBmpShowsConversionDoneOrNothing) {
  const fs::path dir = scratch();
  // Colour type 6 at depth 8 is RGB with alpha, one byte a channel.
  write_file(dir / "a.png", test_support::make_png({.width = 5, .height = 4, .colour_type = 6, .depth = 8}));
  headless_ui ui = picking(dir / "a.png", dir / "out");
  EXPECT_EQ(qm::run_command(40099, ui), command_result::success);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "変換完了");
  EXPECT_EQ(ui.boxes[0].caption, "Quillmarch Tern");
  // A BMP file begins with the letters BM. If the file were missing, substr on the empty string
  // would still be valid and the comparison would fail.
  EXPECT_EQ(read_file(dir / "out" / "a.bmp").substr(0, 2), "BM");

  write_file(dir / "b.png", "not a png");
  // A second ui, so that the box of the successful run isn't counted here. A file that is no PNG
  // ends the command without a box and without leaving an output file.
  headless_ui quiet = picking(dir / "b.png", dir / "out");
  EXPECT_EQ(qm::run_command(40099, quiet), command_result::ended);
  EXPECT_TRUE(quiet.boxes.empty());
  EXPECT_FALSE(fs::exists(dir / "out" / "b.bmp"));
}

TEST(MediaCommands, BenchmarkAnsweredNoEndsAfterItsQuestion) {
  headless_ui ui;
  ui.answers = {platform::id_no};
  EXPECT_EQ(qm::run_command(209, ui), command_result::ended);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "CPUベンチマークを実行します。");
  // No picker title was recorded, so the question comes before any file is asked for, and
  // answering no stops the run there.
  EXPECT_TRUE(ui.pick_titles.empty());
}

}  // namespace
