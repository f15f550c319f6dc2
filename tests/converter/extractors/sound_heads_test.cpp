// The sound header converters: the header each plan writes (golden fields and
// bytes), then every command over generated files: headers and data exact,
// the Ogg Vorbis path, the track sets with their titles and their stop at a
// missing track, XPCM and ".yav" splicing, ".str" from a read-only tree.
#include "converter/extractors/sound_heads.h"

#include "converter/app/command_table.h"
#include "converter/extractors/sound_heads_format.h"
#include "converter/media/ogg_vorbis.h"
#include "platform/environment.h"
#include "platform/headless_ui.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/sound_head_writers.h"
#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sound_heads_test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using plain_archive_test::file_map;
using plain_archive_test::files_under;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::read_wave_header;
using test_support::write_file;

// The range is half open and unchecked: `from` and `to` must lie within `b`. Left out, `to` means
// the end, so slicing a 44-byte file from 44 gives an empty result, which the tests of empty
// sounds rely on.
bytes slice(const bytes& b, std::size_t from, std::size_t to = std::string::npos) {
  return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               to == std::string::npos ? b.end() : b.begin() + static_cast<std::ptrdiff_t>(to));
}
// `a` is taken by value, so the caller's vector stays as it was and calls can be nested to build
// an expected file piece by piece.
bytes join(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Reads a little-endian field without a bounds check. The top byte is made unsigned before its
// shift because a byte of 0x80 or more, promoted to int and moved up 24 bits, would land in the
// sign bit. The bytes 00 00 12 00 give 0x120000, or 1,179,648.
std::uint32_t le32_at(const bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// ---- Plans -------------------------------------------------------------------

struct standard_case {
  const char* name;
  // The argument is the number of sample bytes wanted in the output, and each lambda works back
  // from it to the input size its planner takes. For 4 bytes out, plain px needs a file of 48
  // bytes, doubled px one of 46, and str one of 36.
  std::function<qm::sound_plan(std::uint64_t data_size)> plan;  // for a file holding data_size bytes out
  std::uint16_t channels;
  // The byte rate must equal the rate times the block align: 22050 * 4 = 88200, and 44100 * 4 =
  // 176400 once the frames are doubled.
  std::uint32_t rate, byte_rate;
  std::uint16_t align;
  // An offset in the input, not in the output: the written header is 44 bytes in each of these
  // cases, but a str file's samples begin at 32.
  std::uint32_t data_start;
  qm::range_transform::kind_t transform;
};

// Held in a function-local static, so the table is built on first use and does not depend on the
// order in which other globals are initialised.
const std::vector<standard_case>& standard_cases() {
  static const std::vector<standard_case> cases = {
      {".px", [](std::uint64_t d) { return qm::plan_px_sound(44 + d, false); }, 2, 22050, 88200, 4, 44,
       qm::range_transform::plain},
      {".px doubled", [](std::uint64_t d) { return qm::plan_px_sound(44 + d / 2, true); }, 2, 44100, 176400, 4, 44,
       qm::range_transform::doubled},
      {".str", [](std::uint64_t d) { return qm::plan_str_sound(32 + d); }, 1, 22050, 44100, 2, 32,
       qm::range_transform::xor_key},
  };
  return cases;
}

TEST(sound_plans, standard_headers_carry_each_sources_fields) {
  for (const auto& c : standard_cases()) {
    // No data at all, a few bytes, and 0x120000, whose low half is zero, so a size cut to 16 bits
    // would show up as 0.
    for (std::uint64_t d : {0ull, 4ull, 1'179'648ull}) {
      SCOPED_TRACE(std::string(c.name) + " D=" + std::to_string(d));
      const qm::sound_plan p = c.plan(d);
      ASSERT_EQ(p.refusal, qm::sound_plan::none);
      ASSERT_EQ(p.header.size(), 44u);
      const auto w = read_wave_header(p.header);
      ASSERT_TRUE(w);
      // The RIFF size counts what follows its own field: the 44 header bytes less the first 8,
      // plus the data.
      EXPECT_EQ(w->riff_size, 36 + d);
      EXPECT_EQ(w->fmt_size, 16u);
      EXPECT_EQ(w->format, 1u);
      EXPECT_EQ(w->channels, c.channels);
      EXPECT_EQ(w->rate, c.rate);
      EXPECT_EQ(w->byte_rate, c.byte_rate);
      EXPECT_EQ(w->block_align, c.align);
      EXPECT_EQ(w->bits, 16u);
      EXPECT_EQ(w->data_size, d);
      EXPECT_EQ(p.data_start, c.data_start);
      EXPECT_EQ(p.transform.kind, c.transform);
      if (d == 1'179'648) {
        // The low 16 bits are zero: nothing of the size is lost there.
        EXPECT_EQ(slice(p.header, 40, 44), (bytes{0x00, 0x00, 0x12, 0x00}));
        EXPECT_EQ(slice(p.header, 4, 8), (bytes{0x24, 0x00, 0x12, 0x00}));
      }
    }
  }
  // The case table compares only the kind of transform, so its parameters are checked here. The
  // unit is one stereo 16-bit frame, 2 channels of 2 bytes; a smaller unit would repeat single
  // samples and mix up left and right.
  EXPECT_EQ(qm::plan_px_sound(100, true).transform.unit, 4u);
  EXPECT_EQ(qm::plan_str_sound(100).transform.key, 0xFF);
}

// The planner takes the leading bytes and the full size as separate arguments and must work out
// the sizes from the latter. With 40 sample bytes s is 68, so the RIFF size is 76 and the data
// size 40, whatever the stored value v says.
TEST(sound_plans, xpcm_sizes_come_from_the_bytes_that_follow) {
  const bytes samples = pattern_bytes(40, 3);
  const std::uint32_t s = static_cast<std::uint32_t>(28 + samples.size());
  // Only the first value, s + 16, agrees with the file. The others, among them zero and the
  // largest 32-bit number, must give the same header and merely set stored_size_differs.
  for (std::uint32_t v : {s + 16, 0xFFFFFFFFu, 20u, s, 0u}) {
    SCOPED_TRACE(v);
    const bytes file = test_support::xpcm_file(samples, v, test_support::pcm_format_block(1, 11025, 8));
    const qm::sound_plan p = qm::plan_xpcm_sound(file, file.size());
    ASSERT_EQ(p.refusal, qm::sound_plan::none);
    ASSERT_EQ(p.header.size(), 44u);
    EXPECT_EQ(slice(p.header, 0, 4), (bytes{'R', 'I', 'F', 'F'}));
    EXPECT_EQ(le32_at(p.header, 4), s + 8);
    EXPECT_EQ(slice(p.header, 8, 17), (bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0x10}));
    // The header's byte 16 is a fixed 0x10, and the 19 bytes after it come from the file's bytes 9
    // to 27. That stretch holds the upper three bytes of the format length and then the 16-byte
    // format block, so the file's own format reaches the output unchanged.
    EXPECT_EQ(slice(p.header, 17, 36), slice(file, 9, 28));
    EXPECT_EQ(slice(p.header, 36, 40), (bytes{'d', 'a', 't', 'a'}));
    EXPECT_EQ(le32_at(p.header, 40), s - 28);
    EXPECT_EQ(p.data_start, 28u);
    EXPECT_EQ(p.data_end, s);
    EXPECT_EQ(p.transform.kind, qm::range_transform::plain);
    EXPECT_EQ(p.stored_size_differs.has_value(), v != s + 16);
  }
}

// The planned header stops at 40 bytes, after the word "data". The length field that should follow
// is not built but copied: the data range begins at 22, where the file keeps its stored length,
// and the samples come straight after it. Whatever was stored therefore ends up in the WAVE, and a
// disagreement is only reported.
TEST(sound_plans, yav_splices_its_own_format_block_and_keeps_its_stored_length) {
  const bytes samples = pattern_bytes(30, 5);
  for (std::uint32_t stored : {30u, 0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(stored);
    const bytes file = test_support::yav_file(samples, stored);
    const qm::sound_plan p = qm::plan_yav_sound(file, file.size());
    ASSERT_EQ(p.refusal, qm::sound_plan::none);
    ASSERT_EQ(p.header.size(), 40u);
    // The RIFF size comes from the file size instead. A file with 30 sample bytes has 56 bytes and
    // becomes a WAVE of 74, and 74 - 8 is 66, or 56 + 10.
    EXPECT_EQ(le32_at(p.header, 4), file.size() + 10);
    EXPECT_EQ(p.header[16], 0x10);
    EXPECT_EQ(slice(p.header, 17, 36), slice(file, 1, 20));
    EXPECT_EQ(slice(p.header, 36, 40), (bytes{'d', 'a', 't', 'a'}));
    EXPECT_EQ(p.data_start, 22u);
    // The output is 18 bytes longer than the input because 40 header bytes replace the 22 in front
    // of the length field.
    EXPECT_EQ(p.header.size() + (p.data_end - p.data_start), file.size() + 18);
    EXPECT_EQ(p.stored_size_differs.has_value(), stored != 30);
  }
}

// Each format is tried one byte below its smallest size and at a size that no 32-bit field can
// hold. The size is passed as a number, so 64 zero bytes can stand for a file of 4 GB and no such
// file has to exist.
TEST(sound_plans, short_files_and_sizes_past_32_bits_are_refused) {
  const bytes head(64, 0);
  struct refusal_case {
    const char* name;
    qm::sound_plan plan;
    qm::sound_plan::refusal_t want;
  };
  // The upper limits depend on the output, not on the input alone. Doubling 0x80000000 data bytes
  // gives 0x100000000, which overflows although the input itself fits. For yav the RIFF size is
  // the file size plus 10, so 0xFFFFFFF6 is the first size to overflow.
  const std::vector<refusal_case> cases = {
      {"px 43", qm::plan_px_sound(43, false), qm::sound_plan::too_short},
      {"px 0 doubled", qm::plan_px_sound(0, true), qm::sound_plan::too_short},
      {"px 4 GB", qm::plan_px_sound(0x1'0000'0000ull, false), qm::sound_plan::too_large},
      {"px doubled past 32 bits", qm::plan_px_sound(0x8000'0000ull + 44, true), qm::sound_plan::too_large},
      {"xpcm 27", qm::plan_xpcm_sound(std::span(head).first(27), 27), qm::sound_plan::too_short},
      {"xpcm 4 GB", qm::plan_xpcm_sound(head, 0x1'0000'0000ull), qm::sound_plan::too_large},
      {"yav 25", qm::plan_yav_sound(std::span(head).first(25), 25), qm::sound_plan::too_short},
      {"yav RIFF past 32 bits", qm::plan_yav_sound(head, 0xFFFF'FFF6ull), qm::sound_plan::too_large},
      {"str 31", qm::plan_str_sound(31), qm::sound_plan::too_short},
      {"str 4 GB", qm::plan_str_sound(0x1'0000'0000ull), qm::sound_plan::too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plan.refusal, c.want);
    // A refused plan must carry no header, so a caller cannot write one by mistake.
    EXPECT_TRUE(c.plan.header.empty());
  }
  // The largest sizes that still fit.
  EXPECT_EQ(qm::plan_px_sound(0x7FFF'FFEDull + 44, true).refusal, qm::sound_plan::none);
  // 0xFFFFFFF5 + 10 is exactly 0xFFFFFFFF. In the px case above, 0x7FFFFFED doubled plus 36 is
  // 0xFFFFFFFE, and one more input byte would pass the limit.
  EXPECT_EQ(qm::plan_yav_sound(head, 0xFFFF'FFF5ull).refusal, qm::sound_plan::none);
}

// Track numbers start at 1, and a number on either side of the table gives an empty title rather
// than an error. The track-set commands use these strings as file names, so a changed character
// here changes the name of a written file.
TEST(sound_plans, track_titles_are_the_37_of_the_table) {
  EXPECT_EQ(qm::px_track_title(1), "Song of Spring Days");
  EXPECT_EQ(qm::px_track_title(2), "夜は静かに流れて…");
  EXPECT_EQ(qm::px_track_title(13), "Why");
  EXPECT_EQ(qm::px_track_title(30), "See you ～instrumental");
  EXPECT_EQ(qm::px_track_title(31), "See you ～小さな永遠 アカペラVer");
  EXPECT_EQ(qm::px_track_title(35), "リリカル･マジック ～すてきな魔法～");
  EXPECT_EQ(qm::px_track_title(37), "君よ優しい風になれ");
  EXPECT_EQ(qm::px_track_title(0), "");
  EXPECT_EQ(qm::px_track_title(38), "");
}

// ---- Commands ----------------------------------------------------------------

class sound_commands : public test_support::scratch_test {
 protected:
  sound_commands() : test_support::scratch_test("sound_heads") {}
  // The base set-up has to run first, since both paths are built on dir_. The output folder is
  // only named, not created, so a command that writes has to make it.
  void SetUp() override {
    test_support::scratch_test::SetUp();
    in_ = dir_ / "in";
    out_ = dir_ / "out";
    fs::create_directories(in_);
  }
  // Starts from a fresh interface each time, so ui_.boxes holds only the boxes of the latest run.
  // The answers are given in the order the questions come: for the px commands the first replies
  // to the Ogg question and a second to the overwrite prompt.
  qm::command_result run(int id, const fs::path& input, std::vector<int> answers = {}) {
    ui_ = platform::headless_ui();
    ui_.input_picks = {input.string()};
    ui_.output_picks = {out_.string()};
    ui_.answers.assign(answers.begin(), answers.end());
    return qm::run_command(id, ui_);
  }
  // Joins caption and text into one line in which a line break appears as a backslash and an n,
  // which is why the expected strings spell it as two characters.
  std::vector<std::string> box_lines() const {
    std::vector<std::string> lines;
    for (const auto& b : ui_.boxes) lines.push_back(platform::headless_ui::box_line(b.caption, b.text));
    return lines;
  }
  // The run's last box lists the files not written; the others are the questions.
  void expect_listed(std::initializer_list<std::string> names) const {
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on. It is
    // needed here because back() on an empty list is undefined.
    ASSERT_FALSE(ui_.boxes.empty());
    const auto& box = ui_.boxes.back();
    EXPECT_EQ(box.caption, "QuillmarchTern");
    // The mask keeps the icon bits of the message box flags, so the button choice does not affect
    // the comparison.
    EXPECT_EQ(box.flags & 0xF0, platform::mb_iconwarning);
    // Each name is looked for as a substring, so an extra name in the box goes unnoticed; a test
    // that cares has to check for its absence itself.
    for (const auto& name : names) EXPECT_NE(box.text.find(name), std::string::npos) << box.text;
    for (const auto& line : box_lines()) EXPECT_EQ(line.find("処理を完了しました"), std::string::npos);
  }
  // The expected output of an undoubled px file: the planned header, then the input from byte 44
  // on. Its header comes from the planner under test, so it proves the copying, while the plan
  // tests above prove the fields. The input must have at least 44 bytes.
  static bytes px_wave(const bytes& px) { return join(qm::plan_px_sound(px.size(), false).header, slice(px, 44)); }
  fs::path in_, out_;
};

// Caption and text are compared exactly, down to the space that the completion caption has and
// this one lacks.
const std::string question_line =
    "[QuillmarchTern] OggVorbis形式で圧縮しますか？\\n圧縮すると、ファイルサイズは約５分の１になります\\n"
    "圧縮の際に、サンプリングレートを自動的に44100Hzに変換します";
const std::string completed_line = "[Quillmarch Tern] 処理を完了しました";

TEST_F(sound_commands, rows_pick_as_the_menu_says) {
  struct row_case {
    std::vector<int> ids;
    qm::input_kind input;
    std::string pick;  // filter bytes or folder title
  };
  const std::string px_folder = "変換対象ﾌｧｲﾙ(*.px)のある場所";
  // The filters hold NUL characters between and after their parts, so each is built with an
  // explicit length; from the bare literal the string would end at the first NUL. For px that is
  // 18 + 1 + 4 + 2 = 25 bytes.
  const std::vector<row_case> cases = {
      {{40128}, qm::input_kind::file, std::string("Janis Sound Format\0*.px\0\0", 25)},
      {{40129, 40023, 40024, 40026, 40028}, qm::input_kind::folder, px_folder},
      {{40038, 40037, 40039, 40040}, qm::input_kind::file, std::string("X-pcm FileFormt\0*.pcm\0\0", 23)},
      {{40109, 40110, 40108, 40107}, qm::input_kind::folder, "変換対象ﾌｧｲﾙ(*.pcm)のある場所"},
      {{40230}, qm::input_kind::file, std::string("Sound Data\0*.yav\0\0", 18)},
      {{191}, qm::input_kind::folder, "変換対象ﾌｧｲﾙ(*.str)のある場所"},
  };
  for (const auto& c : cases)
    for (int id : c.ids) {
      SCOPED_TRACE(id);
      const qm::command_row* row = qm::standard_command_table().find(id);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->input, c.input);
      // A file command is told what to pick by its filter and a folder command by its dialog
      // title, so only the one in use is compared.
      EXPECT_EQ(c.input == qm::input_kind::file ? row->filter : row->input_title, c.pick);
      EXPECT_EQ(row->output, qm::output_kind::folder);
      EXPECT_EQ(row->output_title, "展開後の保存先を指定");
      EXPECT_TRUE(row->notices.empty());
    }
}

TEST_F(sound_commands, px_folder_writes_each_file_behind_its_header) {
  const bytes a = test_support::px_file(pattern_bytes(1000, 1)), b = test_support::px_file({}, 2);
  write_file(in_ / "a.px", a);
  write_file(in_ / "B.PX", b);
  write_file(in_ / "sub" / "c.px", test_support::px_file(pattern_bytes(8, 3)));
  write_file(in_ / "d.pxx", a);
  EXPECT_EQ(run(40129, in_, {platform::id_no}), qm::command_result::success);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question_line, completed_line}));
  EXPECT_EQ(files_under(out_), (file_map{{"a.wav", px_wave(a)}, {"B.wav", px_wave(b)}}));
  EXPECT_EQ(read_file(out_ / "B.wav").size(), 44u);
  const auto w = read_wave_header(read_file(out_ / "a.wav"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->data_size, 1000u);
  EXPECT_EQ(w->rate, 22050u);

  // Emptied so that the exact comparison below sees only what the single-file command writes.
  fs::remove_all(out_);
  EXPECT_EQ(run(40128, in_ / "a.px", {platform::id_no}), qm::command_result::success);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question_line, completed_line}));
  EXPECT_EQ(files_under(out_), (file_map{{"a.wav", px_wave(a)}}));
}

// One bad file does not stop a folder run: the good one is still written, but the result becomes
// ended and the list of failures takes the place of the completion message. The bad file has 10
// bytes where 44 are needed.
TEST_F(sound_commands, a_short_px_is_listed_and_the_good_one_written) {
  const bytes good = test_support::px_file(pattern_bytes(64, 4));
  write_file(in_ / "good.px", good);
  write_file(in_ / "short.px", pattern_bytes(10, 5));
  EXPECT_EQ(run(40129, in_, {platform::id_no}), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  expect_listed({"short.px"});
  EXPECT_EQ(ui_.boxes.back().text.find("good.px"), std::string::npos);
  EXPECT_EQ(files_under(out_), (file_map{{"good.wav", px_wave(good)}}));

  fs::remove_all(out_);
  EXPECT_EQ(run(40128, in_ / "short.px", {platform::id_no}), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  expect_listed({"short.px"});
  EXPECT_TRUE(files_under(out_).empty());
}

TEST_F(sound_commands, missing_input_is_named_wrong_mode_and_empty_folder_end_quietly) {
  // The question comes before the folder is searched, so an empty folder still shows that one box
  // and then ends without a message.
  EXPECT_EQ(run(40129, in_, {platform::id_no}), qm::command_result::ended);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question_line}));
  // A missing input is named; the question before it does not say why the run ended.
  EXPECT_EQ(run(40128, in_ / "none.px", {platform::id_no}), qm::command_result::ended);
  EXPECT_EQ(box_lines(),
            (std::vector<std::string>{
                question_line, "[QuillmarchTern] none.px: 開けません（ファイルまたはフォルダが見つかりません）"}));

  write_file(in_ / "a.px", test_support::px_file(pattern_bytes(8, 1)));
  // The converters are called directly from here on, past run(), so this interface has no queued
  // answers and replies no to whatever it is asked.
  platform::headless_ui ui;
  ui.always = platform::id_no;
  // The folder now holds a px file that could be converted, so the zero and the empty output come
  // from the mode text, which the converter does not know.
  EXPECT_EQ(qm::convert_janis_px_sounds(ui, {.input = in_, .output = out_}, "JMWX", 0), 0);
  EXPECT_EQ(qm::convert_janis_px_sounds(ui, {.input = in_, .output = out_}, std::string_view(), 0), 0);
  EXPECT_EQ(qm::convert_circus_xpcm(ui, {.input = in_, .output = out_}, "PCMX"), 0);
  EXPECT_TRUE(files_under(out_).empty());
  // Skipped, and a rate the doubling does not make: nothing written.
  EXPECT_EQ(qm::convert_janis_px_file(out_ / "a.wav", in_ / "a.px", ui, false, qm::sound_heads_format::px_rate_text, 1),
            1);
  // The rate text has to match a conversion that the doubling can deliver. 22050 doubled is 44100,
  // so a request for 48000 fails before a file is made.
  EXPECT_EQ(qm::convert_janis_px_file(out_ / "a.wav", in_ / "a.px", ui, true, "22050Hz → 48000Hz", 0), 0);
  EXPECT_TRUE(files_under(out_).empty());
}

// Decodes an Ogg file back to its samples' fields with our own decoder.
test_support::wave_header_fields decoded(const fs::path& ogg, const fs::path& wav) {
  EXPECT_EQ(qm::convert_ogg_to_wav_quiet(ogg, wav, 2), 1);
  auto w = read_wave_header(read_file(wav));
  fs::remove(wav);
  // On an unreadable WAVE this returns blank fields, so the caller's comparisons fail with a
  // message instead of reading through an empty optional.
  return w ? *w : test_support::wave_header_fields{};
}

TEST_F(sound_commands, ogg_mode_encodes_the_doubled_frames_and_leaves_a_users_wav) {
  // A second of a 440 Hz tone, stereo, at 22,050 Hz, with an odd tail.
  bytes samples;
  for (int i = 0; i < 22050; ++i) {
    // A square wave: the sign flips every 25 frames, so a period takes 50 and the pitch is 22050 /
    // 50 = 441 Hz.
    const auto v = static_cast<std::int16_t>(8000 * ((i / 25) % 2 ? 1 : -1));
    for (int ch = 0; ch < 2; ++ch) {
      // Low byte first, as WAVE stores 16-bit samples: 8000 is 0x1F40 and goes in as 40 1F.
      samples.push_back(static_cast<std::uint8_t>(v));
      samples.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  write_file(in_ / "a.px", test_support::px_file(samples));
  // Put at the very name a plain conversion would write, so an intermediate WAVE made in the
  // output folder would overwrite it and be noticed.
  const bytes mine = {'m', 'i', 'n', 'e'};
  write_file(out_ / "a.wav", mine);
  EXPECT_EQ(run(40129, in_, {platform::id_yes}), qm::command_result::success);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{question_line, completed_line}));
  EXPECT_EQ(read_file(out_ / "a.wav"), mine);
  ASSERT_TRUE(fs::exists(out_ / "a.ogg"));
  EXPECT_EQ(files_under(out_).size(), 2u);
  const auto w = decoded(out_ / "a.ogg", dir_ / "back.wav");
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.channels, 2u);
  // Both sides count 4-byte frames. The input has 22050 frames in 88200 bytes, so 44100 must come
  // back: doubling the rate keeps the length at one second.
  EXPECT_EQ(w.data_size / 4, 2 * samples.size() / 4);
  // No temporary WAVE is left in our own folder either.
  for (const auto& e : fs::directory_iterator(platform::temp_folder()))
    EXPECT_EQ(e.path().filename().string().rfind("px-" + std::to_string(::getpid()), 0), std::string::npos);
}

TEST_F(sound_commands, ogg_mode_asks_before_replacing_an_ogg_and_a_no_fails_the_file) {
  write_file(in_ / "a.px", test_support::px_file(pattern_bytes(4000, 2)));
  const bytes mine = {'o', 'l', 'd'};
  write_file(out_ / "a.ogg", mine);
  // The first answer chooses Ogg and the second declines the overwrite. The declined file counts
  // as failed, so the run ends with the list and the old Ogg stays.
  EXPECT_EQ(run(40128, in_ / "a.px", {platform::id_yes, platform::id_no}), qm::command_result::ended);
  // The question, the encoder's own two boxes, the list.
  ASSERT_EQ(ui_.boxes.size(), 4u);
  EXPECT_NE(ui_.boxes[1].text.find("上書きしても宜しいですか"), std::string::npos);
  expect_listed({"a.px"});
  EXPECT_EQ(read_file(out_ / "a.ogg"), mine);
}

// Ogg mode leaves no WAVE behind to look at, so the plan and the copy step are called directly.
// Ten sample bytes make two whole frames and a half one. The order must be a a b b, not a b a b,
// and the short tail is repeated as a unit of its own, giving 20 data bytes and a RIFF size of 56.
TEST_F(sound_commands, the_doubled_wave_holds_every_frame_twice) {
  const bytes a = {1, 2, 3, 4}, b = {5, 6, 7, 8}, tail = {9, 10};
  const bytes px = test_support::px_file(join(join(a, b), tail));
  write_file(in_ / "a.px", px);
  const qm::sound_plan p = qm::plan_px_sound(px.size(), true);
  ASSERT_EQ(qm::copy_range_after_head(p.header, p.data_start, p.data_end, in_ / "a.px", dir_ / "d.wav", p.transform),
            qm::range_copy_ok);
  const auto w = read_wave_header(read_file(dir_ / "d.wav"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->data, join(join(join(join(a, a), b), b), join(tail, tail)));
  EXPECT_EQ(w->data_size, w->data.size());
  EXPECT_EQ(w->riff_size, 36 + w->data.size());
}

// The same 33 inputs are written under titles by one command and under numbers by the other, and
// neither asks about Ogg. The returned vector counts from 0 and the titles from 1, so first[12] is
// track 13, "Why".
TEST_F(sound_commands, track_sets_by_number_and_by_title) {
  const auto first = test_support::write_px_track_set(in_, 33, false);
  EXPECT_EQ(run(40024, in_), qm::command_result::success);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{completed_line}));
  const file_map titled = files_under(out_);
  EXPECT_EQ(titled.size(), 33u);
  EXPECT_EQ(titled.at("Why.wav"), px_wave(first[12]));
  EXPECT_EQ(titled.at("See you ～instrumental.wav"), px_wave(first[29]));
  EXPECT_EQ(titled.at("夜は静かに流れて….wav"), px_wave(first[1]));

  fs::remove_all(out_);
  // Twice: each file is made anew, one header each.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(run(40023, in_), qm::command_result::success);
  const file_map numbered = files_under(out_);
  ASSERT_EQ(numbered.size(), 33u);
  for (int n = 1; n <= 33; ++n)
    EXPECT_EQ(numbered.at(test_support::px_track_stem(n, false) + ".wav"), px_wave(first[n - 1])) << n;
}

// Unlike the folder command, which passes over a bad file, a track set stops at the first track it
// cannot read. Tracks 1 to 6 stay on disk and 8 to 33 are not tried.
TEST_F(sound_commands, a_missing_track_stops_the_set_and_keeps_those_before) {
  test_support::write_px_track_set(in_, 33, false);
  fs::remove(in_ / "TH-07.px");
  EXPECT_EQ(run(40023, in_), qm::command_result::ended);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  expect_listed({"TH-07.px"});
  std::vector<std::string> names;
  for (const auto& [name, _] : files_under(out_)) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"TH-01.wav", "TH-02.wav", "TH-03.wav", "TH-04.wav", "TH-05.wav", "TH-06.wav"}));

  // A short track stops it the same way.
  test_support::write_px_track_set(in_, 33, false);
  // One byte short of the 44-byte head. The whole set was written again before this, so track 7 is
  // back and only track 3 can stop the run, leaving two files.
  write_file(in_ / "TH-03.px", pattern_bytes(43, 1));
  fs::remove_all(out_);
  EXPECT_EQ(run(40024, in_), qm::command_result::ended);
  expect_listed({"TH-03.px"});
  EXPECT_EQ(files_under(out_).size(), 2u);
}

TEST_F(sound_commands, second_set_names_and_case_folded_inputs) {
  const auto files = test_support::write_px_track_set(in_, 37, true);
  // On a file system that tells case apart the input must still be found under this spelling. The
  // output name comes from the track tables, so it stays TH-05.wav in the numbered run.
  fs::rename(in_ / "TH-05.px", in_ / "th-05.PX");
  EXPECT_EQ(run(40028, in_), qm::command_result::success);
  file_map m = files_under(out_);
  EXPECT_EQ(m.size(), 37u);
  EXPECT_EQ(m.at("涙の誓い.wav"), px_wave(files[33]));
  EXPECT_EQ(m.at("リリカル･マジック ～すてきな魔法～.wav"), px_wave(files[34]));
  EXPECT_EQ(m.at("Honey Blue.wav"), px_wave(files[4]));

  fs::remove_all(out_);
  EXPECT_EQ(run(40026, in_), qm::command_result::success);
  m = files_under(out_);
  EXPECT_EQ(m.size(), 37u);
  // From track 34 on, this set's numbered names no longer follow the track number: 34 is TH-op,
  // and 35 to 37 are Hako2-01 to Hako2-03.
  EXPECT_EQ(m.at("TH-op.wav"), px_wave(files[33]));
  EXPECT_EQ(m.at("Hako2-01.wav"), px_wave(files[34]));
  EXPECT_EQ(m.at("Hako2-03.wav"), px_wave(files[36]));
  EXPECT_EQ(m.at("TH-05.wav"), px_wave(files[4]));
}

TEST_F(sound_commands, xpcm_one_file_and_folder_under_every_id) {
  // The second file has no samples and a stored size of 7 that does not fit it; the conversion
  // must go through all the same.
  const bytes a = test_support::xpcm_file(pattern_bytes(500, 1)), b = test_support::xpcm_file({}, 7);
  write_file(in_ / "a.pcm", a);
  write_file(in_ / "B.PCM", b);
  // The expected file is the planned header followed by the input from byte 28, where the xpcm
  // samples begin.
  auto expected = [](const bytes& file) {
    return join(qm::plan_xpcm_sound(file, file.size()).header, slice(file, 28));
  };
  // The four ids of each group must give identical output. The folder is emptied before every run,
  // so a command that wrote nothing could not pass on the files of the one before.
  for (int id : {40038, 40037, 40039, 40040}) {
    SCOPED_TRACE(id);
    fs::remove_all(out_);
    EXPECT_EQ(run(id, in_ / "a.pcm"), qm::command_result::success);
    EXPECT_EQ(files_under(out_), (file_map{{"a.wav", expected(a)}}));
  }
  for (int id : {40109, 40110, 40108, 40107}) {
    SCOPED_TRACE(id);
    fs::remove_all(out_);
    EXPECT_EQ(run(id, in_), qm::command_result::success);
    EXPECT_EQ(files_under(out_), (file_map{{"a.wav", expected(a)}, {"B.wav", expected(b)}}));
  }
  const auto w = read_wave_header(expected(a));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->riff_size, a.size() + 8);
  EXPECT_EQ(w->data_size, 500u);
  EXPECT_EQ(w->rate, 44100u);
}

TEST_F(sound_commands, yav_is_spliced_with_its_stored_length) {
  const bytes samples = pattern_bytes(300, 9);
  // A stored length that disagrees with the samples is written as it is, and the run says so among its notes.
  const std::string noted =
      "[QuillmarchTern] 次のファイルは次のように書き出しました\\nbgm01.yav: "
      "データ長の欄は 12345、続くデータからは 300 です（欄の値をそのまま書き出しました）";
  // Without a value the helper stores the true length, which is the quiet case. 12345 against 300
  // real bytes is the noted one, and the run still counts as a success.
  for (std::optional<std::uint32_t> stored : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(12345)}) {
    const bytes yav = test_support::yav_file(samples, stored);
    write_file(in_ / "bgm01.yav", yav);
    fs::remove_all(out_);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(40230, in_ / "bgm01.yav"), qm::command_result::success);
    // Each capture has to be collected before the next round starts another, since the test
    // library allows only one at a time.
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (stored) {
      EXPECT_EQ(box_lines(), (std::vector<std::string>{noted, completed_line}));
      EXPECT_NE(err.find("bgm01.yav: データ長の欄は 12345"), std::string::npos) << err;
    } else {
      EXPECT_EQ(box_lines(), std::vector<std::string>{completed_line});
      EXPECT_EQ(err, "");
    }
    const bytes wav = read_file(out_ / "bgm01.wav");
    ASSERT_EQ(wav.size(), yav.size() + 18);
    // With 300 sample bytes the input has 326 bytes and the WAVE 344, so the RIFF size is 336. It
    // follows the real file even when the data length further on says 12345.
    EXPECT_EQ(le32_at(wav, 4), yav.size() + 10);
    EXPECT_EQ(wav[16], 0x10);
    EXPECT_EQ(slice(wav, 17, 36), slice(yav, 1, 20));
    EXPECT_EQ(slice(wav, 40), slice(yav, 22));
    EXPECT_EQ(le32_at(wav, 40), stored.value_or(300));
  }
}

TEST_F(sound_commands, str_tree_is_read_only_and_mirrored_below_the_output) {
  // An odd length, so the last 16-bit sample is incomplete; the byte must still be copied and
  // counted.
  const bytes x = pattern_bytes(1001, 1), y = pattern_bytes(64, 2);
  write_file(in_ / "bgm.str", test_support::str_file(x));
  write_file(in_ / "empty.str", test_support::str_file({}));
  write_file(in_ / "note.txt", y);
  std::map<fs::path, fs::file_time_type> times;
  for (const auto& e : fs::recursive_directory_iterator(in_)) times[e.path()] = fs::last_write_time(e.path());
  // The recursive walk yields what is inside the folder but not the folder itself. Its own time
  // matters most here, because creating and deleting even a short-lived file in it would change
  // it.
  times[in_] = fs::last_write_time(in_);
  const file_map before = files_under(in_);

  EXPECT_EQ(run(191, in_), qm::command_result::success);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{completed_line}));
  const file_map m = files_under(out_);
  ASSERT_EQ(m.size(), 2u);
  const auto w = read_wave_header(m.at("bgm.wav"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->channels, 1u);
  EXPECT_EQ(w->rate, 22050u);
  EXPECT_EQ(w->byte_rate, 44100u);
  EXPECT_EQ(w->block_align, 2u);
  EXPECT_EQ(w->bits, 16u);
  EXPECT_EQ(w->data_size, 1001u);
  // The samples come back as they were before the helper stored them, which shows that the XOR was
  // applied to the data.
  EXPECT_EQ(w->data, x);
  EXPECT_EQ(m.at("empty.wav").size(), 44u);
  EXPECT_EQ(files_under(in_), before);
  for (const auto& [p, t] : times) EXPECT_EQ(fs::last_write_time(p), t) << p;
  EXPECT_FALSE(fs::exists(in_ / "_._"));
}

TEST_F(sound_commands, str_files_of_one_name_in_subfolders_keep_apart) {
  const bytes a = pattern_bytes(100, 1), b = pattern_bytes(200, 2);
  // Folders are matched against the same pattern as files, so a folder named a.str is entered. Its
  // name is kept in the output path, and without that both x.wav files would land on one name.
  write_file(in_ / "a.str" / "x.str", test_support::str_file(a));
  write_file(in_ / "b.str" / "x.str", test_support::str_file(b));
  write_file(in_ / "c" / "x.str", test_support::str_file(b));  // not entered: its name is not "*.str"
  EXPECT_EQ(run(191, in_), qm::command_result::success);
  const file_map m = files_under(out_);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(read_wave_header(m.at("a.str/x.wav"))->data, a);
  EXPECT_EQ(read_wave_header(m.at("b.str/x.wav"))->data, b);

  // An empty tree ends with no box at all, since this command asks no question first, while a
  // missing folder is named with its full path.
  fs::remove_all(in_);
  fs::create_directories(in_);
  fs::remove_all(out_);
  EXPECT_EQ(run(191, in_), qm::command_result::ended);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(run(191, dir_ / "no-such-folder"), qm::command_result::ended);
  EXPECT_EQ(box_lines(), (std::vector<std::string>{"[QuillmarchTern] " + (dir_ / "no-such-folder").string() +
                                                   ": 開けません（ファイルまたはフォルダが見つかりません）"}));
}

}  // namespace
}  // namespace sound_heads_test
