// The FilePack, LibPack and light LIB commands: their rows, and whole runs of
// `quillmarch-tern run ID` over generated archives.
#include "converter/app/command_table.h"
#include "converter/media/ogg_vorbis.h"
#include "tests/converter/extractors/program_fixture.h"
#include "tests/support/converter/command_rows.h"
#include "tests/support/converter/filepack_archive_writers.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/picture_files.h"
#include "tests/support/shared/wave_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;
using test_support::archive_entry;

bytes of(const std::string& s) { return bytes(s.begin(), s.end()); }
bytes png() { return of(test_support::make_png({.width = 9, .height = 4})); }
// The channel count is a parameter because the voice and light LIB tests need mono, while the
// other tests check that stereo stays stereo.
bytes ogg(int channels = 2) {
  return of(test_support::encode_vorbis(test_support::test_tone(3000, channels, 44100), {.channels = channels}));
}

// The break is written as a backslash and an n because the program prints each box on one line
// with its line breaks escaped.
constexpr std::string_view ogg_question =
    "[ogg検出] アーカイブ展開中にoggを検出しました\\nOggVorbisをPCMに変換しますか？";

TEST(filepack_archives_commands, rows) {
  // The filters hold NUL characters between and after their parts, so they need the sv suffix: a
  // plain C string would end at the first NUL and the pattern would never be compared.
  test_support::expect_extractor_rows({
      {{155, 156, 157, 158}, "Palette Archive Type-2\0*.pak\0\0"sv},
      {{40190, 40191, 40192, 40193, 40194, 40195, 40196, 40197}, "LibPack Archive\0*.lib\0\0"sv},
      {{40236}, "light GameData Type-2\0*.lib\0\0"sv},
  });
}

class filepack_runs : public program_runs {};

TEST_F(filepack_runs, images_restored_and_plain_members_as_stored) {
  const bytes p = png();
  // Ten bytes are too few for a pga to be restored from. The member is kept as stored under its
  // own name and mentioned in the output, yet the run still ends with status 0.
  const bytes tiny = pattern(10, 3);
  // The two picture members are wrapped differently but come from the same PNG, so both must give
  // back exactly p. The others must come out byte for byte, including CG03.PGA, whose name is kept
  // in capitals.
  auto pak = write("cg.pak", test_support::filepack_pak({{"cg\\a.pga", test_support::filepack_pga(p)},
                                                         {"cg\\b.chr", test_support::replaced_signature_png(p)},
                                                         {"CG03.PGA", pattern(40, 4)},
                                                         {"cg\\tiny.pga", tiny},
                                                         {"readme.txt", pattern(7, 5)}}));
  const auto r = run(155, pak);
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_TRUE(has_line(completion_spaced)) << all_lines();
  EXPECT_EQ(outputs(), (file_map{{"cg/a.png", p},
                                 {"cg/b.png", p},
                                 {"CG03.PGA", pattern(40, 4)},
                                 {"cg/tiny.pga", tiny},
                                 {"readme.txt", pattern(7, 5)}}));
  EXPECT_NE(all_lines().find("cg\\tiny.pga"), std::string::npos) << "the short pga is listed";
}

TEST_F(filepack_runs, ogg_members_one_question_per_run) {
  const bytes o = ogg();
  struct ogg_case {
    int id;
    const char* answer;
    std::vector<std::string> files;
  };
  const ogg_case cases[] = {
      {155, "no", {"se/x.ogg", "se/y.ogg"}},
      {158, "no", {"se/x.ogg", "se/y.ogg"}},
      {156, "yes", {"se/x.wav", "se/y.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // output_names() lists whatever is in the folder, so the previous case's files have to go
    // first.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto pak = write("se.pak", test_support::filepack_pak({{"se\\x.ogg", o}, {"se\\y.ogg", o}}));
    const auto r = run(c.id, pak, {c.answer});
    EXPECT_EQ(r.status, 0) << all_lines();
    // The archive has two Ogg members, so a count of one shows that the answer is kept for the
    // rest of the run.
    EXPECT_EQ(lines_starting(ogg_question), 1u) << all_lines();
    EXPECT_EQ(output_names(), c.files);
    for (const auto& [name, b] : outputs()) {
      // The sv suffix makes this compare the text; two plain char pointers would be compared by
      // address.
      if (c.answer == "no"sv) {
        EXPECT_EQ(b, o) << name;
      } else {
        EXPECT_TRUE(is_riff_wave(b) && wave_channels(b) == 2) << name;
      }
    }
  }
}

TEST_F(filepack_runs, song_titles_under_157) {
  const bytes o = ogg();
  struct title_case {
    const char* answer;
    std::vector<std::string> files;
  };
  // Titled songs land in the output folder itself, without bgm. The title in the first name ends
  // in a dot of its own, hence the two dots before the extension. bgm27 finds its title in use and
  // keeps its stored folder and name.
  const title_case cases[] = {
      {"no", {"Touch My Heart Title Ver..ogg", "bgm\\bgm27.ogg", "瓶詰め妖精.ogg"}},
      {"yes", {"Touch My Heart Title Ver..wav", "bgm\\bgm27.wav", "瓶詰め妖精.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto pak = write("bgm.pak",
                     test_support::filepack_pak({{"bgm\\bgm12.ogg", o}, {"bgm\\bgm00.ogg", o}, {"bgm\\bgm27.ogg", o}}));
    const auto r = run(157, pak, {c.answer});
    EXPECT_EQ(r.status, 0) << all_lines();
    std::vector<std::string> files = c.files;
    // The table uses the archive's backslashes while output_names() uses slashes; the sort then
    // puts the names in the order it returns them.
    for (auto& f : files) std::replace(f.begin(), f.end(), '\\', '/');
    std::sort(files.begin(), files.end());
    EXPECT_EQ(output_names(), files) << all_lines();
    // The member whose title was taken is listed with its own name.
    EXPECT_NE(all_lines().find("bgm27.ogg"), std::string::npos) << all_lines();
  }
}

TEST_F(filepack_runs, closed_question_counts_as_no) {
  auto pak = write("bgm.pak", test_support::filepack_pak({{"bgm12.ogg", ogg()}}));
  // "cancel" does not fit a Yes/No question: taken as No, and the run says so with status 2.
  const auto r = run(157, pak, {"cancel"});
  EXPECT_EQ(r.status, 2) << all_lines();
  // Taken as No, the member stays an Ogg but still gets its song title: the answer decides the
  // format, not the naming.
  EXPECT_EQ(output_names(), (std::vector<std::string>{"瓶詰め妖精.ogg"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "QuillmarchErrLog.asd"));
}

TEST_F(filepack_runs, too_many_entries_refused_before_writing) {
  // The header claims 15,001 entries with only 400 bytes behind it. The count alone must end the
  // run, with one line and no output.
  auto pak = write("big.pak", test_support::byte_writer().text("FilePack").le32(15'001).fill(400).take());
  const auto r = run(155, pak);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[QuillmarchTern] 内部カウンタ数を超えるファイル数を検出しました"}));
  EXPECT_TRUE(outputs().empty());
}

class libpack_runs : public program_runs {
 protected:
  // Writes the LibPack layout only; the light LIB test builds its archives itself because its
  // layout differs.
  std::filesystem::path lib(const std::string& name, const std::vector<archive_entry>& members) {
    return write(name, test_support::lib_archive(members, qm::filepack_archives_format::libpack_layout));
  }
};

TEST_F(libpack_runs, music_by_song_title_then_own_names) {
  std::vector<archive_entry> members;
  for (int i = 0; i < 36; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.ogg", i);
    // Size and seed both follow i, so the contents tell which member ended up under which title:
    // member 34 has 39 bytes.
    members.push_back({name, pattern(5 + i, i)});
  }
  const auto r = run(40190, lib("bgm.lib", members));
  EXPECT_EQ(r.status, 0) << all_lines();
  const file_map got = outputs();
  // 36 files from 36 members means no two titles collided. The titles cover members 00 to 34, and
  // 35 falls back to its stored name.
  EXPECT_EQ(got.size(), 36u);
  EXPECT_EQ(got.at("Flower Garden.ogg"), pattern(5, 0));
  EXPECT_EQ(got.at("夏色の願い -Ending-.ogg"), pattern(5 + 34, 34));
  EXPECT_EQ(got.at("35.ogg"), pattern(5 + 35, 35));
}

// The cut of six characters acts on the name: a shorter one never reaches into the folder.
TEST_F(libpack_runs, short_name_cut_within_the_name) {
  // "a.ogg" has only five characters and no number, yet gets the first title, so the title goes by
  // the member's place in the archive. Cutting six characters from "bgm\\01.ogg" leaves the
  // folder, which is kept in front of the second title.
  const auto r = run(40190, lib("bgm.lib", {{"a.ogg", pattern(5)}, {"bgm\\01.ogg", pattern(6)}}));
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(outputs(), (file_map{{"Flower Garden.ogg", pattern(5)}, {"bgm/翡翠の調べ.ogg", pattern(6)}}));
}

TEST_F(libpack_runs, music_as_wave_by_song_title) {
  const auto r = run(40191, lib("bgm.lib", {{"00.ogg", ogg()}, {"01.ogg", ogg()}}));
  EXPECT_EQ(r.status, 0) << all_lines();
  // This box is a notice, not a question: no answer is passed and the run still ends with status
  // 0.
  EXPECT_EQ(lines_starting("[QuillmarchTern] WAVEとして抽出した場合、通常で950MB程度の容量を必要とします。"), 1u);
  EXPECT_EQ(output_names(), (std::vector<std::string>{"Flower Garden.wav", "翡翠の調べ.wav"}));
  EXPECT_TRUE(is_riff_wave(outputs().at("Flower Garden.wav")));
}

TEST_F(libpack_runs, effects_encoded_to_ogg_and_ogg_kept) {
  // 6,000 frames of two 16-bit channels make 24,000 bytes of PCM.
  const std::string pcm = test_support::pcm16_bytes(test_support::test_tone(6000, 2, 44100));
  const bytes wave = of(test_support::make_wave(pcm));
  const bytes o = ogg();
  const auto r = run(40192, lib("se.lib", {{"se\\a.wav", wave}, {"se\\b.ogg", o}}));
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(output_names(), (std::vector<std::string>{"se/a.ogg", "se/b.ogg"}));
  EXPECT_EQ(outputs().at("se/b.ogg"), o);
  // The Ogg decodes to the WAVE's length.
  ASSERT_EQ(qm::convert_ogg_to_wav_quiet(out_ / "se/a.ogg", dir_ / "back.wav", 2), 1);
  // A 44-byte header and 24,000 bytes of sound give 24,044. Vorbis is lossy, so the length is
  // compared and not the samples.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "back.wav"), 44 + pcm.size());
}

TEST_F(libpack_runs, images) {
  const bytes p = png();
  const bytes pga = test_support::replaced_signature_png(p);
  struct image_case {
    int id;
    std::vector<archive_entry> members;
    std::vector<std::string> files;
  };
  // Under 40194 members other than pictures are left out, so an archive without any writes nothing
  // and still completes. 40195 takes the same picture on to BMP.
  const image_case cases[] = {
      {40194, {{"a.txt", pattern(4)}, {"b.bmp", pattern(9)}}, {}},
      {40194, {{"cg\\a.pga", pga}, {"a.txt", pattern(4)}}, {"cg/a.png"}},
      {40195, {{"cg\\a.pga", pga}}, {"cg/a.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    const auto r = run(c.id, lib("cg.lib", c.members));
    EXPECT_EQ(r.status, 0) << all_lines();
    EXPECT_TRUE(has_line(completion_spaced)) << all_lines();
    EXPECT_EQ(output_names(), c.files);
    // Only the PNG can be compared with its source; for the BMP the first letter of its signature
    // is checked.
    if (c.files == std::vector<std::string>{"cg/a.png"}) {
      EXPECT_EQ(outputs().at("cg/a.png"), p);
    }
    if (c.id == 40195) {
      EXPECT_EQ(outputs().at("cg/a.bmp")[0], 'B');
    }
  }
}

TEST_F(libpack_runs, voices_mono_after_their_size_box) {
  const auto r = run(40197, lib("ycv.lib", {{"v\\a.ogg", ogg(1)}}));
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(lines_starting("[QuillmarchTern] WAVEとして抽出した場合、通常で130MB～250MB程度の容量を必要とします。"),
            1u);
  // The music command's 950MB box begins with the same words, so a single match on this shorter
  // prefix shows that only the voice box appeared.
  EXPECT_EQ(lines_starting("[QuillmarchTern] WAVEとして"), 1u);
  ASSERT_EQ(output_names(), (std::vector<std::string>{"v/a.wav"}));
  // The source was encoded with one channel, and the WAVE must not be widened to two.
  EXPECT_EQ(wave_channels(outputs().at("v/a.wav")), 1);
}

TEST_F(libpack_runs, char_lib_refused) {
  // The archive is well formed and has a member, so the empty output folder comes from the refusal
  // and not from a lack of anything to write.
  const auto r = run(40193, lib("char.lib", {{"a.txt", pattern(4)}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines,
            (std::vector<std::string>{"[Quillmarch Tern] 現在、多段層ファイルシステム開発中のため利用できません\\n"
                                      "次バージョンにて完全版が実装される予定です。"}));
  EXPECT_TRUE(outputs().empty());
}

TEST_F(libpack_runs, light_asks_only_for_ogg_and_decodes_any_case) {
  auto plain = write(
      "a.lib", test_support::lib_archive({{"se\\a.wav", pattern(8)}}, qm::filepack_archives_format::light_lib_layout));
  auto r = run(40236, plain);
  EXPECT_EQ(r.status, 0);
  // The completion box is the only line: without an Ogg member no question is asked.
  EXPECT_EQ(r.lines, (std::vector<std::string>{std::string(completion_spaced)}));
  EXPECT_EQ(outputs(), (file_map{{"se/a.wav", pattern(8)}}));

  // The first run's se/a.wav would otherwise turn up among the second run's names.
  std::filesystem::remove_all(out_);
  std::filesystem::create_directories(out_);
  // The extension is matched in capitals too. The folder and stem keep their case while the new
  // extension is lower case, so BGM\\A.OGG becomes BGM/A.wav.
  auto with_ogg = write("b.lib", test_support::lib_archive({{"BGM\\A.OGG", ogg(1)}, {"b.txt", pattern(3)}},
                                                           qm::filepack_archives_format::light_lib_layout));
  r = run(40236, with_ogg, {"yes"});
  EXPECT_EQ(r.status, 0) << all_lines();
  EXPECT_EQ(lines_starting("[ogg検出] アーカイブ展開中にoggファイルを検出しました。"), 1u);
  EXPECT_EQ(output_names(), (std::vector<std::string>{"BGM/A.wav", "b.txt"}));
}

}  // namespace
}  // namespace plain_archive_test
