// minori's ".pak" and ".paz" archives: every command id on an archive of exactly
// its entry count, the conversions after the copy, and the index readers.
#include "converter/extractors/minori.h"

#include "common/ordered_ahead.h"
#include "converter/app/command_table.h"
#include "current_ui_archive_fixture.h"
#include "tests/support/converter/minori_writers.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/picture_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fmt = qm::minori_format;
using test_support::minori_pak_entry;

// Decides two things for a case: which extra members pak_entries() adds to the archive, and which
// converted files and boxes the command test then expects.
enum class kind { image, script, stereo, mono };

struct pak_case {
  int id;
  fmt::pak_layout layout;
  kind k;
  int flag;           // image ids: the BMP flag
  // Null for the image and script ids; the test reads a null here as "no free space notice" and
  // picks its box checks by it.
  const char* space;  // sound ids: the free space their notice names
};

// Each image layout stands twice, once per flag: with 0 the PNG must come out as stored, with 1 as
// a BMP. The flag of a script or sound row is not read by the test.
const pak_case pak_cases[] = {
    {40095, fmt::wind_bg, kind::image, 0, nullptr},          {40124, fmt::wind_bg, kind::image, 1, nullptr},
    {40096, fmt::wind_chara, kind::image, 0, nullptr},       {40125, fmt::wind_chara, kind::image, 1, nullptr},
    {40097, fmt::wind_sys, kind::image, 0, nullptr},         {40126, fmt::wind_sys, kind::image, 1, nullptr},
    {40100, fmt::wind_script, kind::script, 0, nullptr},     {40119, fmt::wind_bgm, kind::stereo, 0, "[720MB]"},
    {40122, fmt::wind_se, kind::stereo, 0, "80MB程度"},      {40123, fmt::wind_voice, kind::mono, 0, "3.6GB程度"},
    {40214, fmt::soyokaze_bg, kind::image, 0, nullptr},      {40215, fmt::soyokaze_bg, kind::image, 1, nullptr},
    {40216, fmt::soyokaze_chara, kind::image, 0, nullptr},   {40217, fmt::soyokaze_chara, kind::image, 1, nullptr},
    {40221, fmt::soyokaze_sys, kind::image, 0, nullptr},     {40222, fmt::soyokaze_sys, kind::image, 1, nullptr},
    {40223, fmt::soyokaze_script, kind::script, 0, nullptr}, {40218, fmt::soyokaze_bgm, kind::stereo, 0, "[700MB]"},
    {40219, fmt::soyokaze_se, kind::stereo, 0, "65MB程度"},  {40220, fmt::soyokaze_voice, kind::mono, 0, "600MB程度"},
};

// Sets the expected WAVE size as well: 16-bit samples take 2 bytes, so the stereo tone decodes to
// 4410 * 2 * 2 = 17640 data bytes and the mono one to 8820.
constexpr std::size_t tone_frames = 4410;

// Made on the first call and kept for the whole run, so the returned reference stays valid and all
// cases share the same bytes.
const std::string& png_bytes() {
  static const std::string png = test_support::make_png({});
  return png;
}
// The first call encodes both tones, whichever is asked for. Any count other than 2 gives the mono
// one.
const std::string& ogg_bytes(int channels) {
  static const std::string stereo =
      test_support::encode_vorbis(test_support::test_tone(tone_frames, 2, 44100), {.channels = 2});
  static const std::string mono =
      test_support::encode_vorbis(test_support::test_tone(tone_frames, 1, 22050), {.channels = 1, .rate = 22050});
  return channels == 2 ? stereo : mono;
}

// Exactly the layout's entry count: bytes 00, 80, FF, a member longer than one copy
// step, then what the kind converts, the rest tiny. Names fit every block.
std::vector<minori_pak_entry> pak_entries(const pak_case& c) {
  std::vector<minori_pak_entry> e;
  // Negation modulo 256 leaves 00 and 80 as they are and turns FF into 01, so these bytes hold
  // both fixed points and one value that changes.
  e.push_back({"t00.bin", {0x00, 0x80, 0xFF}});
  e.push_back({"big.bin", pattern(9000, 7)});
  switch (c.k) {
    case kind::image:
      e.push_back({"p.png", as_bytes(png_bytes())});
      // PNG bytes under a .bmp name: with flag 1 this member must still come out unchanged, so the
      // content alone does not start a conversion.
      e.push_back({"x.bmp", as_bytes(png_bytes())});
      // The opposite case: a .png name over bytes that are no picture. It is expected back as
      // stored, with no box about it.
      e.push_back({"n.png", pattern(20, 8)});
      break;
    case kind::stereo:
      e.push_back({"b01.ogg", as_bytes(ogg_bytes(2))});
      break;
    case kind::mono:
      // Has no extension on purpose: its WAVE is expected as v0001.wav, with the ending added,
      // while b01.ogg has its ending replaced.
      e.push_back({"v0001", as_bytes(ogg_bytes(1))});
      break;
    case kind::script:
      break;
  }
  // Fills up from what the kind added: five members are there for an image layout, three for a
  // sound one, two for a script one. A layout with fewer entries than that would add none here and
  // fail the count check in the test.
  for (std::size_t i = e.size(); i < c.layout.entries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%04zu", i);
    // The index keeps the names distinct, so no member replaces another. For i = 5 this is e0005
    // with 1 + 5 % 3 = 3 bytes.
    e.push_back({name, pattern(1 + i % 3, static_cast<std::uint32_t>(i))});
  }
  return e;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// pak_case. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const pak_case& c, std::ostream* os) { *os << "id " << c.id; }

class pak_command : public current_ui_archive_test, public ::testing::WithParamInterface<pak_case> {};

TEST_P(pak_command, every_entry_out_un_negated_and_converted_by_kind) {
  const pak_case& c = GetParam();
  const auto entries = pak_entries(c);
  // An archive with too few entries would be read as damaged at the first empty one, and the
  // command would end without success; this stops the test before that muddles the result.
  ASSERT_EQ(entries.size(), c.layout.entries);
  ui_.input_picks = {write("a.pak", test_support::minori_pak(c.layout, entries)).string()};
  ui_.output_picks = {out_.string()};
  // The script notice is an OK/Cancel box, as its flags checked below show, so an OK is queued for
  // it; the other ids rely on the yes set in the next line.
  if (c.k == kind::script) ui_.answers = {platform::id_ok};
  ui_.always = platform::id_yes;
  EXPECT_EQ(qm::run_command(c.id, ui_), qm::command_result::success);

  // Starts as the plain bytes of all members. Each converted member is then taken out of both maps
  // after its own checks, so that what is left must match byte for byte.
  file_map expected;
  for (const auto& e : entries) expected[e.name] = e.bytes;
  file_map got = outputs();
  if (c.k == kind::image && c.flag == 1) {
    expected.erase("p.png");
    // Must come before got["p.bmp"], which would add an empty entry for a missing file.
    ASSERT_TRUE(got.count("p.bmp"));
    EXPECT_TRUE(is_bmp(got["p.bmp"]));
    got.erase("p.bmp");
  }
  if (c.k == kind::stereo || c.k == kind::mono) {
    const std::string ogg = c.k == kind::stereo ? "b01.ogg" : "v0001";
    const std::string wav = c.k == kind::stereo ? "b01.wav" : "v0001.wav";
    const int channels = c.k == kind::stereo ? 2 : 1;
    expected.erase(ogg);
    ASSERT_TRUE(got.count(wav));
    EXPECT_EQ(wave_channels(got[wav]), channels);
    EXPECT_EQ(wave_data_bytes(got[wav]), tone_frames * channels * 2);
    got.erase(wav);
  }
  EXPECT_EQ(got.size(), expected.size());
  // Compared as a bool, so a failure does not print the bytes of every member; the size check
  // above gives the first hint instead.
  EXPECT_TRUE(got == expected);

  const auto lines = box_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[Quillmarch Tern] 処理を完了しました");
  // A sound id shows its notice and then the completion box, a script id its OK/Cancel box and
  // then the completion box, an image id the completion box alone.
  if (c.space) {
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].caption, "Quillmarch Tern");
    EXPECT_NE(ui_.boxes[0].text.find(std::string("この作業を実行するには出力先に") + c.space), std::string::npos);
  } else if (c.k == kind::script) {
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ui_.boxes[0].caption, "info");
    EXPECT_EQ(ui_.boxes[0].flags, platform::mb_okcancel | platform::mb_iconinformation);
  } else {
    EXPECT_EQ(lines.size(), 1u);
  }
}

// GoogleTest wants unique names made of letters, digits and underscores; the ids differ in every
// row, so "id40095" and the like qualify.
INSTANTIATE_TEST_SUITE_P(every_pak_id, pak_command, ::testing::ValuesIn(pak_cases),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

// Pins the whole notice text straight from the command table, without running a command; the
// parameterised test looks just for the sentence with the free space.
TEST(minori_commands, sound_notice_wording) {
  const qm::command_row* row = qm::standard_command_table().find(40218);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->notices.size(), 1u);
  EXPECT_EQ(
      row->notices[0].text,
      "BGMファイルは[Ogg Vorbis]形式で保存されているため\nWAVEファイル形式(44.1kHz/16bit/st)に自動で展開します。\n"
      "展開するとファイルサイズは約14倍になります。\nこの作業を実行するには出力先に[700MB]の空き領域を必要とします。");
  const qm::command_row* voice = qm::standard_command_table().find(40123);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->notices.at(0).text,
            "音声ファイルは[Ogg Vorbis]形式で保存されているため\nWAVEファイル形式に自動で展開します。\n"
            "展開するとファイルサイズは6～10倍になります。\nこの作業を実行するには出力先に3."
            "6GB程度の空き領域を必要とします。");
}

TEST(minori_commands, filters_by_id) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded and trailing NULs in the length: the first filter is 15 + 1 +
  // 6 + 2 = 24 characters, where a plain C string would stop after 15. A pattern that began with
  // an octal digit would be read into the \0 before it.
  const std::pair<int, std::string_view> cases[] = {
      {40095, "wind CG Archive\0bg.pak\0\0"sv},       {40216, "wind CG Archive\0st.pak\0\0"sv},
      {40097, "wind System Archive\0sys.pak\0\0"sv},  {40223, "wind Script Archive\0scr.pak\0\0"sv},
      {40119, "wind BGM Archive\0bgm.pak\0\0"sv},     {40219, "wind SE Archive\0se.pak\0\0"sv},
      {40123, "wind voice Archive\0voice.pak\0\0"sv}, {217, "wind CG Archive Type-2\0*.paz\0\0"sv},
  };
  for (const auto& [id, filter] : cases) {
    SCOPED_TRACE(id);
    const qm::command_row* row = qm::standard_command_table().find(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->filter, filter);
    EXPECT_EQ(row->output, qm::output_kind::folder);
  }
}

// The notice comes before the file pickers: after Cancel no picker has been opened, and the
// command reports ended, not success.
TEST_F(current_ui_archive_test, script_cancel_writes_nothing) {
  for (int id : {40100, 40223}) {
    ui_.boxes.clear();
    ui_.answers = {platform::id_cancel};
    EXPECT_EQ(qm::run_command(id, ui_), qm::command_result::ended);
    EXPECT_EQ(ui_.boxes.size(), 1u);
    EXPECT_TRUE(ui_.pick_titles.empty());
  }
  EXPECT_TRUE(outputs().empty());
}

// Entry 5 empty: the entries before it are written, then the damage box and no success.
TEST_F(current_ui_archive_test, empty_entry_before_the_last_keeps_earlier_members) {
  std::vector<minori_pak_entry> e;
  // Counted from 0, these fill entries 0 to 4. A .pak is written while its index is walked, which
  // is why they survive; a .paz index is read whole before the first write.
  for (int i = 0; i < 5; ++i) e.push_back({"m" + std::to_string(i) + ".bin", pattern(10, i)});
  ui_.input_picks = {write("bgm.pak", test_support::minori_pak(fmt::wind_bgm, e)).string()};
  ui_.output_picks = {out_.string()};
  EXPECT_EQ(qm::run_command(40119, ui_), qm::command_result::ended);
  file_map expected;
  for (const auto& m : e) expected[m.name] = m.bytes;
  EXPECT_EQ(outputs(), expected);
  EXPECT_EQ(box_lines().back(), "[QuillmarchTern] ファイルに問題があります");
  EXPECT_EQ(ui_.boxes.back().flags, platform::mb_iconwarning);
}

// The worker's result of 0 is the sole sign of the failure here, since no box is shown.
TEST_F(current_ui_archive_test, missing_pak_fails_quietly) {
  EXPECT_EQ(qm::extract_wind_bg_cg_pak(ui_, {.input = dir_ / "none.pak", .output = output()}, 1), 0);
  EXPECT_TRUE(ui_.boxes.empty());
}

// ---- ".paz" -----------------------------------------------------------------------

TEST_F(current_ui_archive_test, paz_by_archive_name) {
  struct paz_case {
    const char* label;
    const char* file;
    const char* folder;  // under the scratch folder
    std::vector<test_support::minori_paz_entry> entries;
    // Takes the map by non-const reference because operator[] may insert. Where a check uses it,
    // the size is compared first, before a missing name could add an entry.
    std::function<void(file_map&)> check;
  };
  const paz_case cases[] = {
      {"voice: .ogg appended, mono WAVE",
       "voice.paz",
       "out",
       {{"v0001", as_bytes(ogg_bytes(1))}},
       [](file_map& got) {
         EXPECT_EQ(got.size(), 1u);
         EXPECT_EQ(wave_channels(got["v0001.wav"]), 1);
       }},
      {"system archive keeps its PNG",
       "SYS.PAZ",
       "out",
       {{"title.png", as_bytes(png_bytes())}},
       [](file_map& got) {
         // The archive's name decides here: the same picture becomes a BMP out of bg.paz below,
         // and the upper-case SYS.PAZ is still recognised.
         EXPECT_EQ(got, (file_map{{"title.png", as_bytes(png_bytes())}}));
       }},
      {"folder named like Ogg: the member names decide",
       "bg.paz",
       "x.ogg",
       {{"bg01.png", as_bytes(png_bytes())}, {"notes.txt", pattern(30, 1)}, {"m01.ogg", as_bytes(ogg_bytes(2))}},
       [](file_map& got) {
         EXPECT_EQ(got.size(), 3u);
         EXPECT_TRUE(is_bmp(got["bg01.bmp"]));
         EXPECT_EQ(got["notes.txt"], pattern(30, 1));
         EXPECT_EQ(wave_channels(got["m01.wav"]), 2);
       }},
      {"leading NULs skipped, later ones end the name",
       "data.paz",
       "out",
       {{"abcdef", pattern(5, 2), 3}, {"a\\b.dat", pattern(6, 3), 0}},
       [](file_map& got) {
         // The backslash in a stored name becomes a folder level on disk. The third value of each
         // entry is the number of leading NULs, 3 and 0.
         EXPECT_EQ(got, (file_map{{"abcdef", pattern(5, 2)}, {"a/b.dat", pattern(6, 3)}}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto folder = dir_ / c.folder;
    // Several cases share the folder "out", so files left by one would show up in the next one's
    // map.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto input = write(c.file, test_support::minori_paz(c.entries));
    EXPECT_EQ(qm::extract_minori_paz(ui_, {.input = input, .output = folder.string() + "/"}), 1);
    file_map got = files_under(folder);
    c.check(got);
    // The worker is called directly, so even the completion box that run_command ends with is
    // absent.
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

// A PNG converted to X.bmp and a member named X.bmp take one file: the later in member
// order stays, the earlier is named, and the run still succeeds, whatever the threads.
TEST_F(current_ui_archive_test, paz_converted_and_stored_names_replace_in_member_order) {
  // Not a BMP, so is_bmp() on the surviving X.bmp tells which of the two members it came from.
  const bytes stored = pattern(40, 9);
  struct order_case {
    const char* label;
    std::vector<test_support::minori_paz_entry> entries;
    // A replaced conversion is named with its source and target, "X.png → X.bmp"; a replaced
    // stored member by its name alone.
    std::string replaced;  // the earlier file, as the note names it
    bool picture_stays;    // X.bmp holds the converted picture
  };
  const order_case cases[] = {
      {"picture first", {{"X.png", as_bytes(png_bytes())}, {"X.bmp", stored}}, "X.png → X.bmp", false},
      {"stored first", {{"X.bmp", stored}, {"X.png", as_bytes(png_bytes())}}, "X.bmp", true},
  };
  for (const auto& c : cases) {
    for (int threads : {0, 1, 4}) {
      SCOPED_TRACE(std::string(c.label) + ", threads " + std::to_string(threads));
      common::fixed_ahead_threads = threads;
      // Needed for each thread count: an X.bmp left by the run before could pass for this run's
      // result.
      std::filesystem::remove_all(out_);
      std::filesystem::create_directories(out_);
      ui_.boxes.clear();
      ui_.input_picks = {write("cg.paz", test_support::minori_paz(c.entries)).string()};
      ui_.output_picks = {out_.string()};
      EXPECT_EQ(qm::run_command(217, ui_), qm::command_result::success);
      const file_map got = outputs();
      // The PNG went once converted: X.bmp alone is left.
      EXPECT_EQ(got.size(), 1u);
      // The count guards at(), which throws on a missing name; that would leave the test before
      // the thread setting is put back.
      if (got.count("X.bmp")) EXPECT_EQ(is_bmp(got.at("X.bmp")), c.picture_stays);
      if (got.count("X.bmp") && !c.picture_stays) EXPECT_EQ(got.at("X.bmp"), stored);
      const auto lines = box_lines();
      EXPECT_EQ(lines.size(), 2u);
      // One box is one line here: the break inside its text is spelled as a backslash and an n,
      // hence the doubled backslash.
      EXPECT_EQ(lines.front(), "[QuillmarchTern] 次のファイルは次のように書き出しました\\n" + c.replaced +
                                   ": 同じ名前の後のメンバーで置き換えました");
      EXPECT_EQ(lines.back(), "[Quillmarch Tern] 処理を完了しました");
    }
  }
  // The setting is global, so it has to go back to -1 for the tests that follow. The loop uses
  // EXPECT and no ASSERT, so a failed check still gets here.
  common::fixed_ahead_threads = -1;
}

// ---- Readers ------------------------------------------------------------------------

TEST(minori_pak_reader, entries_from_the_un_negated_block) {
  const auto pak = test_support::minori_pak(fmt::wind_sys, {{"a.png", pattern(3)}, {"dir\\b", pattern(4)}});
  const auto block = qm::minori_pak_index_block(pak, fmt::wind_sys.index_bytes);
  qm::byte_reader r(block);
  r.seek(fmt::pak_entries_at);
  const auto a = qm::read_minori_pak_entry(r);
  const auto b = qm::read_minori_pak_entry(r);
  EXPECT_EQ(a.name, "a.png");
  // The first member's data begins right after the index block. Ends are exclusive: with 3 bytes,
  // a ends at index_bytes + 3, where b starts.
  EXPECT_EQ(a.start, fmt::wind_sys.index_bytes);
  EXPECT_EQ(a.end, fmt::wind_sys.index_bytes + 3u);
  EXPECT_EQ(b.name, "dir\\b");
  EXPECT_EQ(b.start, fmt::wind_sys.index_bytes + 3u);
  // Each entry takes 12 fixed bytes and its 5-byte name with no padding, so two of them move the
  // reader by 34.
  EXPECT_EQ(r.position(), fmt::pak_entries_at + 2 * 8 + 5 + 5 + 2 * 4);
  // The third entry is empty: damage.
  EXPECT_THROW(qm::read_minori_pak_entry(r), qm::format_error);
}

TEST(minori_pak_reader, a_nul_ends_the_name_early) {
  // The explicit length 5 carries the NUL and "cd" into the entry; without it the string would
  // already end at "ab" and the test would prove nothing.
  auto pak = test_support::minori_pak(fmt::wind_bgm, {{std::string("ab\0cd", 5), pattern(2)}});
  const auto block = qm::minori_pak_index_block(pak, fmt::wind_bgm.index_bytes);
  qm::byte_reader r(block);
  r.seek(fmt::pak_entries_at);
  EXPECT_EQ(qm::read_minori_pak_entry(r).name, "ab");
}

TEST(minori_paz_reader, names_numbers_and_damage) {
  const auto paz = test_support::minori_paz({{"first.png", pattern(3), 2}, {"second.ogg", pattern(9), 0}});
  // Takes the archive as stored, still negated, unlike the .pak entry reader, which needs the
  // block from minori_pak_index_block() first.
  const auto m = qm::read_minori_paz_index(qm::byte_reader(paz));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].name, "first.png");
  EXPECT_EQ(m[1].name, "second.ogg");
  EXPECT_EQ(m[1].end - m[1].start, 9u);
  EXPECT_EQ(m[0].end, m[1].start);
  // A count the file cannot hold, and a name that never ends.
  EXPECT_THROW(qm::read_minori_paz_index(qm::byte_reader(test_support::minori_paz({}, 0x7FFFFFFF))), qm::format_error);
  // Announces one member, then gives 40 letters and no NUL before the data ends, so the reader
  // must throw rather than run past it.
  auto endless = test_support::negated(test_support::byte_writer().fill(4).le32(1).text(std::string(40, 'a')).take());
  EXPECT_THROW(qm::read_minori_paz_index(qm::byte_reader(endless)), qm::format_error);
  // The limit from both sides: a name of 261 bytes is damage, one of 260 is read in full.
  auto long_name = test_support::minori_paz({{std::string(261, 'n'), pattern(1)}});
  EXPECT_THROW(qm::read_minori_paz_index(qm::byte_reader(long_name)), qm::format_error);
  auto longest = test_support::minori_paz({{std::string(260, 'n'), pattern(1)}});
  EXPECT_EQ(qm::read_minori_paz_index(qm::byte_reader(longest)).at(0).name.size(), 260u);
}

}  // namespace
}  // namespace plain_archive_test
