// The commands of the archives with magic signatures: their rows, and whole
// runs of `quillmarch-tern run ID` over generated archives.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/program_fixture.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/magic_archive_writers.h"
#include "tests/support/converter/vorbis_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;
using test_support::archive_entry;

// Takes a view rather than a C string so that zero bytes inside a literal are kept.
bytes of(std::string_view s) { return bytes(s.begin(), s.end()); }
// A real Vorbis stream, needed wherever a run has to decode; the pattern bytes used elsewhere
// would not decode.
bytes ogg() { return of(test_support::encode_vorbis(test_support::test_tone(3000, 2, 44100), {})); }

// Ids in one group share a single file filter. The sv suffix matters: the filter text has zero
// bytes between its parts and two at its end, and a plain C string would stop at the first.
TEST(magic_archives_commands, rows) {
  test_support::expect_extractor_rows({
      {{40202}, "Patissier Data Pac\0*.hed\0\0"sv},
      {{40250}, "mrw-pack v2\0*.dat\0\0"sv},
      {{40005, 40006, 40013}, "Cherry Soft Archive\0*.dat\0\0"sv},
      {{40012}, "Blood Royal Archive\0*.dat\0\0"sv},
      {{40243, 40249, 40247, 40248}, "feng GameData(WhitePrincess)\0*.dat\0\0"sv},
  });
}

class magic_runs : public program_runs {
 protected:
  // Needed between runs within one test. Files of an earlier run would otherwise be counted as
  // output of the next.
  void clear_output() {
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
  }
};

// The name a.ogg occurs twice, with 5 and 4 bytes, and must give one file of 9 bytes in member
// order. The second round runs over the output of the first without clearing it: joining has to
// start afresh in each run, or the file would grow to 18 bytes. The upper-case extensions check
// that the second file of the pair is found under that spelling too.
TEST_F(magic_runs, cafe_pair_joined_names_and_repeatable) {
  const auto pair = test_support::ppac_archive(
      {{"a.ogg", pattern(5, 1)}, {"b.txt", pattern(3, 2)}, {"a.ogg", pattern(4, 3)}}, "ppac-hed");
  auto hed = write("X.HED", pair.hed);
  write("X.PAC", pair.pac);
  bytes joined = pattern(5, 1);
  const bytes tail = pattern(4, 3);
  joined.insert(joined.end(), tail.begin(), tail.end());
  const file_map want{{"a.ogg", joined}, {"b.txt", pattern(3, 2)}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto r = run(40202, hed);
    EXPECT_EQ(r.status, 0) << all_lines();
    EXPECT_EQ(r.lines, (std::vector<std::string>{std::string(completion_spaced)}));  // no question
    EXPECT_EQ(outputs(), want);
  }
}

// A real Vorbis member brings up the question, and the answer "yes" turns v1.ogg into v1.wav. The
// question must appear exactly once.
TEST_F(magic_runs, cafe_voice_asks_and_decodes) {
  const auto pair = test_support::ppac_archive({{"v1.ogg", ogg()}});
  auto hed = write("voice.hed", pair.hed);
  write("voice.pac", pair.pac);
  const auto r = run(40202, hed, {"yes"});
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(lines_starting("[QuillmarchTern] 音声ファイル圧縮解除しますか？"), 1u);
  ASSERT_EQ(output_names(), (std::vector<std::string>{"v1.wav"}));
  EXPECT_TRUE(is_riff_wave(outputs().at("v1.wav")));
}

// Only the .hed half is written, so the run has to stop with its message about a file that does
// not exist.
TEST_F(magic_runs, cafe_without_its_pac) {
  auto hed = write("X.hed", test_support::ppac_archive({{"a", pattern(2)}}).hed);
  const auto r = run(40202, hed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] ファイルが存在しません"}));
}

TEST_F(magic_runs, morapk_stored_and_packed) {
  using test_support::morapk_entry;
  // The control byte 07 marks three plain bytes, A, B and C. The pair EE F3 then copies six more
  // from where they were put, reading its own output as it goes: ABC becomes ABCABCABC, 9 bytes.
  const bytes abc = {0x07, 'A', 'B', 'C', 0xEE, 0xF3};
  // The same pair with nothing written before it. It reads history that starts out as zeros, so it
  // gives six zero bytes.
  const bytes zeros = {0x00, 0xEE, 0xF3};
  const bytes big = pattern(5000, 9);
  // The number after the data is the unpacked size. The third member has 20 bytes for a size of 20
  // and comes out unchanged, and the backslash in its name becomes a folder.
  auto pack = write("a.dat", test_support::morapk_pack({{"abc.txt", abc, 9},
                                                        {"zero.bin", zeros, 6},
                                                        {"a\\b.txt", pattern(20), 20},
                                                        test_support::morapk_packed("packed.bin", big)}));
  const auto r = run(40250, pack);
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(r.lines, (std::vector<std::string>{std::string(completion_spaced)}));
  EXPECT_EQ(
      outputs(),
      (file_map{
          {"abc.txt", of("ABCABCABC")}, {"zero.bin", bytes(6, 0)}, {"a/b.txt", pattern(20)}, {"packed.bin", big}}));
}

// Both members hold the stream that makes 9 bytes. A claimed size of 0xFFFFFFFF is refused and
// leaves no file, while a claim of 100 keeps the 9 bytes that could be made. Both names must be
// reported.
TEST_F(magic_runs, morapk_sizes_the_stream_cannot_make) {
  const bytes abc = {0x07, 'A', 'B', 'C', 0xEE, 0xF3};
  auto pack = write("a.dat", test_support::morapk_pack({{"huge.txt", abc, 0xFFFFFFFF}, {"short.txt", abc, 100}}));
  const auto r = run(40250, pack);
  EXPECT_EQ(outputs(), (file_map{{"short.txt", of("ABCABCABC")}}));
  const std::string lines = all_lines();
  EXPECT_NE(lines.find("huge.txt"), std::string::npos) << lines;
  EXPECT_NE(lines.find("short.txt"), std::string::npos) << lines;
  // One member refused and one cut: the run does not end in success.
  EXPECT_EQ(r.status, 1) << lines;
  EXPECT_EQ(lines.find("処理を完了しました"), std::string::npos) << lines;
}

TEST_F(magic_runs, morapk_wrong_magic) {
  // The sv literal keeps the four zero bytes, so the file is 12 bytes long rather than 8.
  auto pack = write("a.dat", of("morapkD!\0\0\0\0"sv));
  const auto r = run(40250, pack);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] ファイルフォーマットが違います"}));
}

TEST_F(magic_runs, cherrysoft_archives) {
  std::vector<archive_entry> many;
  // Sizes go round from 1 to 7 bytes and the second pattern argument differs for each member, so
  // content taken from a neighbour would be noticed.
  for (int i = 0; i < 200; ++i) many.push_back({"d\\f" + std::to_string(i), pattern(1 + i % 7, i)});
  struct cherry_case {
    int id;
    std::string magic;
    std::vector<archive_entry> members;
    int status;
    std::vector<std::string> lines;
    std::size_t files;
  };
  // Which signatures are accepted depends on the command: 40005 takes MYK00, while 40012 takes
  // CHE00 and refuses MYK00. Command 40006 tells a signature it knows but does not support from
  // one it does not know. An archive without members fails under 40013 with no message at all. The
  // two successful commands also end with differently spaced completion texts.
  const cherry_case cases[] = {
      {40005, "MYK00", many, 0, {std::string(completion_plain)}, 200},
      {40013, "MYK00", {}, 1, {}, 0},
      {40006, "MYK01", many, 1, {"[QuillmarchTern] This File Is No Supported!"}, 0},
      {40006, "ABCDE", many, 1, {"[QuillmarchTern] Invalid File Format!"}, 0},
      {40012, "CHE00", many, 0, {std::string(completion_spaced)}, 200},
      {40012, "MYK00", many, 1, {"[QuillmarchTern] Invalid File Format!"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SCOPED_TRACE(c.magic);
    clear_output();
    const auto r = run(c.id, write("a.dat", test_support::cherrysoft_archive(c.magic, c.members)));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(outputs().size(), c.files);
    // Looking up a missing name throws, so the content is checked only where files are expected.
    // The last member, 199, has 1 + 199 % 7 = 4 bytes.
    if (c.files != 0) {
      EXPECT_EQ(outputs().at("d/f0"), pattern(1, 0));
      EXPECT_EQ(outputs().at("d/f199"), pattern(1 + 199 % 7, 199));
    }
  }
}

// The two commands report the same trouble differently, so each is tried with a path that does not
// exist and with a folder. For the folder, 40012 says that the file does not exist, although the
// path does.
TEST_F(magic_runs, cherrysoft_missing_input) {
  auto r = run(40005, dir_ / "none.dat");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] File Not Found!"}));
  // No box of the worker's own: the run names the input.
  r = run(40012, dir_ / "none.dat");
  EXPECT_EQ(
      r.lines,
      (std::vector<std::string>{"[QuillmarchTern] none.dat: 開けません（ファイルまたはフォルダが見つかりません）"}));
  EXPECT_EQ(r.status, 1);
  // A folder exists but does not open as a file.
  std::filesystem::create_directories(dir_ / "folder.dat");
  r = run(40005, dir_ / "folder.dat");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] File Open Error!"}));
  r = run(40012, dir_ / "folder.dat");
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] ファイルが存在しません"}));
}

// Four commands read the same archive. 40243 writes the songs as stored and 40249 decodes them
// all. 40247 gives titles to m1 and m10 only, and 40248 decodes just those two, so m15.ogg and
// bgm\m2.ogg stay Ogg files there. The text member is never changed.
TEST_F(magic_runs, ykc_song_titles_and_wave) {
  const bytes o = ogg();
  const std::vector<archive_entry> members = {
      {"BGM\\m10.ogg", o}, {"BGM\\m1.ogg", o}, {"BGM\\m15.ogg", o}, {"bgm\\m2.ogg", o}, {"se\\a.txt", pattern(3)}};
  struct ykc_case {
    int id;
    std::vector<std::string> files;
  };
  // Names are compared in order: upper case before lower case, and Japanese titles after plain
  // letters.
  const ykc_case cases[] = {
      {40243, {"BGM/m1.ogg", "BGM/m10.ogg", "BGM/m15.ogg", "bgm/m2.ogg", "se/a.txt"}},
      {40249, {"BGM/m1.wav", "BGM/m10.wav", "BGM/m15.wav", "bgm/m2.wav", "se/a.txt"}},
      {40247, {"BGM/m15.ogg", "BGM/君しか見えない.ogg", "BGM/素晴らしき学園生活.ogg", "bgm/m2.ogg", "se/a.txt"}},
      {40248, {"BGM/m15.ogg", "BGM/君しか見えない.wav", "BGM/素晴らしき学園生活.wav", "bgm/m2.ogg", "se/a.txt"}},
  };
  auto archive = write("a.dat", test_support::ykc_archive(members));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    clear_output();
    const auto r = run(c.id, archive);
    EXPECT_EQ(r.status, 0) << all_lines();
    EXPECT_EQ(r.lines, (std::vector<std::string>{std::string(completion_spaced)}));
    EXPECT_EQ(output_names(), c.files);
    // A title changes the name only; the stream is written byte for byte.
    if (c.id == 40247) {
      EXPECT_EQ(outputs().at("BGM/君しか見えない.ogg"), o);
    }
  }
}

// A titled or decoded song and a member of the title's name take one file: the later
// in member order stays, the earlier is named, and the run still succeeds.
TEST_F(magic_runs, ykc_titled_song_and_member_of_its_name) {
  const bytes o = ogg();
  const bytes stored = pattern(40, 9);
  // Member names are stored in code page 932, while the names of written files are compared as
  // UTF-8, hence the two spellings of one title.
  const std::string song = cp932("BGM\\素晴らしき学園生活");
  const std::string titled_ogg = "BGM/素晴らしき学園生活.ogg", titled_wav = "BGM/素晴らしき学園生活.wav";
  struct title_case {
    const char* label;
    int id;
    std::vector<archive_entry> members;
    std::string file;      // the one file left
    bool song_stays;       // it holds the song (else the stored member)
    std::string replaced;  // the earlier file, as the note names it
  };
  // Each command is tried with both member orders. When the song comes first, the note shows its
  // stored name, an arrow and the title it was written under; when the plain member comes first,
  // its name alone is enough.
  const title_case cases[] = {
      {"titled first",
       40247,
       {{"BGM\\m1.ogg", o}, {song + ".ogg", stored}},
       titled_ogg,
       false,
       "BGM\\m1.ogg → 素晴らしき学園生活.ogg"},
      {"member first",
       40247,
       {{song + ".ogg", stored}, {"BGM\\m1.ogg", o}},
       titled_ogg,
       true,
       "BGM\\素晴らしき学園生活.ogg"},
      {"decoded first",
       40248,
       {{"BGM\\m1.ogg", o}, {song + ".wav", stored}},
       titled_wav,
       false,
       "BGM\\m1.ogg → 素晴らしき学園生活.wav"},
      {"member before decoding",
       40248,
       {{song + ".wav", stored}, {"BGM\\m1.ogg", o}},
       titled_wav,
       true,
       "BGM\\素晴らしき学園生活.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    clear_output();
    const auto r = run(c.id, write("a.dat", test_support::ykc_archive(c.members)));
    EXPECT_EQ(r.status, 0) << all_lines();
    EXPECT_EQ(output_names(), std::vector<std::string>{c.file});
    const file_map got = outputs();
    // The name check above does not end the test when it fails, so the lookup is guarded against a
    // missing file.
    if (got.count(c.file) && !c.song_stays) EXPECT_EQ(got.at(c.file), stored);
    // A decoded song has no expected bytes to compare with here, so it is enough that the file is
    // not the stored member.
    if (got.count(c.file) && c.song_stays) EXPECT_NE(got.at(c.file), stored);
    // The line break of the box appears as a backslash and an n, which keeps each box on one line
    // of output.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] 次のファイルは次のように書き出しました\\n" +
                                                     c.replaced + ": 同じ名前の後のメンバーで置き換えました",
                                                 std::string(completion_spaced)}));
  }
}

// Name rules read the member's name only: an output folder named "BGM" names nothing.
TEST_F(magic_runs, ykc_output_folder_named_bgm) {
  const bytes o = ogg();
  // The member has no folder of its own. If the rule looked at the full output path, it would see
  // BGM/m1.ogg and give the song its title.
  auto archive = write("a.dat", test_support::ykc_archive({{"m1.ogg", o}}));
  out_ = dir_ / "BGM";
  std::filesystem::create_directories(out_);
  const auto r = run(40247, archive);
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(outputs(), (file_map{{"m1.ogg", o}}));
}

TEST_F(magic_runs, ykc_damaged_index_writes_nothing) {
  auto good = test_support::ykc_archive({{"a.txt", pattern(4)}, {"b.txt", pattern(5)}});
  // A part of an entry after the whole ones: those are written, and the run fails saying so.
  bytes partial = good;
  // The index runs to the end of the file, so 12 extra bytes look like the start of a third entry.
  partial.resize(partial.size() + 12, 0x7F);
  auto r = run(40243, write("p.dat", partial));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_starting("[QuillmarchTern] 次のファイルは書き出せませんでした\\np.dat: 目次が途中で終わっています"),
            1u)
      << all_lines();
  EXPECT_EQ(outputs(), (file_map{{"a.txt", pattern(4)}, {"b.txt", pattern(5)}}));

  // The two files written above must go first, or the check for empty output would fail because of
  // them.
  clear_output();
  bytes past = good;
  // This is the high byte of a little-endian number, so the position becomes at least 0x70000000.
  // Unlike a cut-off last entry, this stops the run before any member is written.
  past[19] = 0x70;  // P far past the end
  r = run(40243, write("q.dat", past));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] ファイルに問題があります"}));
  EXPECT_TRUE(outputs().empty());
}

}  // namespace
}  // namespace plain_archive_test
