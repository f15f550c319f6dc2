// Each index-table archive worker on generated archives: these members in,
// these files out (names, folders, bytes), with each format's own rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/extractors/august_nsa_archives.h"
#include "converter/extractors/circus_archive.h"
#include "converter/extractors/gift_archive.h"
#include "converter/extractors/libido_archive.h"
#include "converter/extractors/patisserie_lst_archive.h"
#include "converter/extractors/ryokucha_archive.h"
#include "converter/extractors/unison_archives.h"
#include "converter/extractors/witch_archive.h"
#include "converter/extractors/xuse_archives.h"
#include "platform/text.h"
#include "plain_archive_fixture.h"
#include "tests/support/vorbis_fixture.h"

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

// Member names go into the archives as CP932, while the expected file names below stay in UTF-8,
// so just the inputs pass through here. The result is unwrapped without a check, so give it text
// that CP932 can represent.
std::string cp932(std::string_view utf8) { return platform::utf8_to_cp932(utf8).value(); }

// A few members: plain, in folders, Japanese (表 carries the byte 0x5C), empty.
std::vector<archive_entry> sample_members(char sep = '\\') {
  // The separator has to be a string: "bgm" + sep with a plain char would move the literal's
  // pointer instead of joining the two.
  std::string s(1, sep);
  // Sizes and seeds here are repeated in sample_files(), so a change in one needs the same change
  // in the other. Each non-empty member has its own seed, so swapped contents show up, and 70000
  // bytes is more than a 16-bit size can hold.
  return {
      {"readme.txt", pattern(100, 1)},
      {"bgm" + s + cp932("曲01.ogg"), pattern(3000, 2)},
      {cp932("表示") + s + cp932("表.wav"), pattern(70000, 3)},
      {"cg" + s + "ev" + s + "01.bmp", pattern(5, 4)},
      {"empty.dat", {}},
  };
}
// What sample_members() has to become on disk: separators turned into folders, CP932 names turned
// into UTF-8, bytes unchanged. The empty member is listed too, so it must still leave a file of
// zero bytes.
file_map sample_files() {
  return {{"readme.txt", pattern(100, 1)},
          {"bgm/曲01.ogg", pattern(3000, 2)},
          {"表示/表.wav", pattern(70000, 3)},
          {"cg/ev/01.bmp", pattern(5, 4)},
          {"empty.dat", {}}};
}

// ---- GIFT ----------------------------------------------------------------------

TEST_F(archive_test, gift_members_out_as_named) {
  struct gift_case {
    const char* label;
    std::vector<archive_entry> members;
    file_map expected;
  };
  // With no members the stored count is 1, as the second label says, so the count runs one above
  // the number of files that come out.
  const gift_case cases[] = {
      {"folders and Japanese names", sample_members(), sample_files()},
      {"count of 1: nothing", {}, {}},
      {"one member", {{"a.bin", pattern(9)}}, {{"a.bin", pattern(9)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // outputs() lists the whole output folder, so files left by the previous case would count
    // against this one. remove_all takes the folder itself away as well, hence the
    // create_directories after it; SetUp runs once per test, not once per case.
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto pak = write("data.pak", test_support::gift_pak(c.members));
    // A return of 1 means success and 0 means failure, here and for the other workers below.
    EXPECT_EQ(qm::extract_gift_gamedata(ui_, pak, output()), 1);
    EXPECT_EQ(outputs(), c.expected);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(archive_test, gift_count_zero_extracts_nothing_and_succeeds) {
  // A count of 0 is one lower than the 1 stored for an empty archive. A worker that takes one off
  // the count has to handle 0 apart, or an unsigned count would wrap to a huge number.
  test_support::byte_writer w;
  w.fill(64);  // count 0 at 56
  auto pak = write("data.pak", w.take());
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, pak, output()), 1);
  EXPECT_TRUE(outputs().empty());
}

TEST_F(archive_test, gift_missing_input_fails_quietly) {
  // This worker reports a missing file by its return value alone; the others tested here with a
  // missing file also show a message box.
  EXPECT_EQ(qm::extract_gift_gamedata(ui_, dir_ / "none.pak", output()), 0);
  EXPECT_TRUE(ui_.boxes.empty());
}

// ---- UNiSON SHIFT -----------------------------------------------------------------

TEST(unison_shift_name, blanks_dropped_and_a_dot_before_the_last_four) {
  struct name_case {
    std::string field, name;
  };
  // The dot's place is counted in the field before the blanks go. "SE001 WAV" splits into "SE001"
  // and " WAV", and dropping the blank gives "SE001.WAV"; dropping blanks first would have given
  // "SE00.1WAV". "abcde" has no blank, so its last four characters follow the dot: "a.bcde".
  const name_case cases[] = {
      {"ABCDE      WAV", "ABCDE.WAV"},  // five letters, six blanks, three letters
      {"SE001 WAV", "SE001.WAV"},
      {"BGM_01  OGG", "BGM_01.OGG"},
      {"abcde", "a.bcde"},
      {"abcd", "abcd"},  // fewer than five characters: no dot
      {"", ""},
      {"123456789012345678901234", "12345678901234567890.1234"},  // no NUL in the field
  };
  for (const auto& c : cases) {
    // The field is 24 bytes, zero-filled, so a shorter text is followed by NULs and the 24-digit
    // case fills it to the last byte. A longer text in the table would be copied past the end.
    std::vector<std::uint8_t> field(24, 0);
    std::copy(c.field.begin(), c.field.end(), field.begin());
    EXPECT_EQ(qm::unison_shift_member_name(field), c.name) << c.field;
  }
}

TEST_F(archive_test, unison_shift_both_layouts) {
  const std::vector<archive_entry> members = {{"BGM01   OGG", pattern(1000, 5)}, {"SE_002  WAV", pattern(333, 6)}};
  const file_map expected = {{"BGM01.OGG", pattern(1000, 5)}, {"SE_002.WAV", pattern(333, 6)}};
  for (bool voice : {false, true}) {
    SCOPED_TRACE(voice ? "voice" : "bgm/se");
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The same flag picks the layout written here and the worker on the next line, so the two must
    // stay in step.
    auto vct = write("a.vct", test_support::unison_shift_vct(members, voice));
    auto worker = voice ? qm::extract_unison_shift_voice : qm::extract_unison_shift_bgm_se;
    EXPECT_EQ(worker(ui_, vct, output()), 1);
    EXPECT_EQ(outputs(), expected);
  }
}

TEST_F(archive_test, unison_shift_missing_input) {
  EXPECT_EQ(qm::extract_unison_shift_voice(ui_, dir_ / "none.vct", output()), 0);
  // Comparing the whole list also checks that there was exactly one box.
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルが存在しません"});
}

// ---- circus -----------------------------------------------------------------------

TEST_F(archive_test, circus_name_width_by_command_and_last_member_to_the_end) {
  // The width of the name field follows from the command id, not from the archive, so each id is
  // paired with the width its archive must be written with.
  struct circus_case {
    int command;
    std::size_t width;
  };
  for (const auto& c : {circus_case{40103, 36}, circus_case{40105, 48}}) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto dat = test_support::circus_voice_dat({{"v0001.xpcm", pattern(500, 7)}, {"v0002.xpcm", pattern(64, 8)}}, c.width);
    const bytes tail = pattern(21, 9);  // bytes after the last member belong to it
    // Appended after the archive is built, so the table knows nothing of these bytes. They come
    // out if the last member runs to the end of the file.
    dat.insert(dat.end(), tail.begin(), tail.end());
    auto input = write("voice.dat", dat);
    EXPECT_EQ(qm::extract_circus_voice_pack(ui_, input, output(), c.command), 1);
    // The second member is expected with 64 + 21 = 85 bytes, the tail directly after its own data.
    bytes last = pattern(64, 8);
    last.insert(last.end(), tail.begin(), tail.end());
    EXPECT_EQ(outputs(), (file_map{{"v0001.xpcm", pattern(500, 7)}, {"v0002.xpcm", last}}));
  }
}

TEST_F(archive_test, circus_grayed_ids_refused) {
  // The archive is well formed, with the width that 40103 reads, so a refusal below comes from the
  // id and not from the data.
  auto input = write("voice.dat", test_support::circus_voice_dat({{"v.xpcm", pattern(10)}}, 36));
  for (int id : {40104, 40106}) {
    EXPECT_EQ(qm::extract_circus_voice_pack(ui_, input, output(), id), 0);
  }
  EXPECT_TRUE(outputs().empty());
  // Stops the test here if the count is off, because the next line indexes the list. Two boxes
  // means one for each refused id.
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

TEST_F(archive_test, circus_input_failures) {
  EXPECT_EQ(qm::extract_circus_voice_pack(ui_, dir_ / "none.dat", output(), 40103), 0);
  // Four bytes holding the number 1000 and nothing after it, so there is no table to read.
  auto bad = write("bad.dat", test_support::byte_writer().le32(1000).take());
  EXPECT_EQ(qm::extract_circus_voice_pack(ui_, bad, output(), 40103), 0);
  // Both calls share one ui, so the boxes pile up in call order: first the missing file, then the
  // broken one. The text for a missing file differs from the one the other workers show.
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"ファイルのパスが無効です", "ファイルに問題があります"}));
}

// ---- Witch ------------------------------------------------------------------------

TEST_F(archive_test, witch_names_after_padding_and_the_closing_entry_dropped) {
  struct witch_case {
    const char* label;
    std::vector<archive_entry> members;
    std::size_t leading_nuls;
    file_map expected;
  };
  // The third case gives the length 9 explicitly because a string built from the literal alone
  // would end at the NUL after "ab". The nine stored characters come out as the eight of
  // "abcdef.x". The last case shows that the closing entry yields no file even when it stands
  // alone.
  const witch_case cases[] = {
      {"plain", {{"bg001.bmp", pattern(40, 1)}, {cp932("立ち絵.bmp"), pattern(4000, 2)}}, 0,
       {{"bg001.bmp", pattern(40, 1)}, {"立ち絵.bmp", pattern(4000, 2)}}},
      {"NULs before the names", {{"bg001.bmp", pattern(40, 1)}, {"ev0002.bmp", pattern(41, 2)}}, 3,
       {{"bg001.bmp", pattern(40, 1)}, {"ev0002.bmp", pattern(41, 2)}}},
      {"a NUL among the first five characters is skipped", {{std::string("ab\0cdef.x", 9), pattern(8, 3)}}, 0,
       {{"abcdef.x", pattern(8, 3)}}},
      {"only the closing entry", {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto arc = write("data.arc", test_support::witch_arc(c.members, c.leading_nuls));
    EXPECT_EQ(qm::extract_milkyway_witch_archive(ui_, arc, output()), 1);
    EXPECT_EQ(outputs(), c.expected);
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(archive_test, witch_missing_input) {
  EXPECT_EQ(qm::extract_milkyway_witch_archive(ui_, dir_ / "none.arc", output()), 0);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "ファイルが存在しません");
  EXPECT_EQ(ui_.boxes[0].flags, platform::mb_iconwarning);
}

// ---- LIBIDO -----------------------------------------------------------------------

TEST_F(archive_test, libido_members_and_a_folder_it_creates) {
  auto bid = write("cg.bid", test_support::libido_bid({{"CG001.BMP", pattern(77, 1)}, {"CG002.BMP", pattern(12, 2)}}));
  // A folder that does not exist yet and lacks its final separator.
  const auto folder = out_ / "new";
  EXPECT_EQ(qm::extract_libido_cg_pack(ui_, bid, folder), 1);  // returns; the program goes on
  // Listed from the new folder, so the names carry no "new/" prefix. If the folder and a member
  // name were joined without a separator, "newCG001.BMP" would land in out_ and be missing here.
  EXPECT_EQ(files_under(folder), (file_map{{"CG001.BMP", pattern(77, 1)}, {"CG002.BMP", pattern(12, 2)}}));
}

// ---- August -----------------------------------------------------------------------

TEST_F(archive_test, august_ranges_one_byte_longer_and_shifted) {
  for (bool hanihani : {false, true}) {
    SCOPED_TRACE(hanihani ? "hanihani" : "PrincessHoliday");
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The flag chooses both the layout and the worker. The one-byte b.wav is the smallest member
    // the size rule allows: extract_august_nsa takes one byte more than the stored size, so its
    // size is stored as 0.
    auto nsa = write("arc.nsa", test_support::august_nsa({{"cg\\a.bmp", pattern(300, 1)}, {"b.wav", pattern(1, 2)}}, hanihani));
    auto worker = hanihani ? qm::extract_hanihani_nsa : qm::extract_august_nsa;
    EXPECT_EQ(worker(ui_, nsa, output()), 1);
    EXPECT_EQ(outputs(), (file_map{{"cg/a.bmp", pattern(300, 1)}, {"b.wav", pattern(1, 2)}}));
  }
}

TEST_F(archive_test, august_stored_size_s_gives_s_plus_one_bytes) {
  // The archive is built by hand so that the stored size is visible, which the generated archives
  // above keep out of sight.
  test_support::byte_writer w;
  // One entry "x": offset 0, size 4; base 7 + 2 + 13 = 22; the member starts at 23.
  w.u8(0).be16(1).be32(22).zname("x").u8(0).be32(0).be32(4).fill(4);
  // 0xEE sits at offset 22, the base itself, so a member read one byte too early would begin with
  // it. Ten bytes follow while five are expected, so reading on to the end of the file would show
  // as well.
  w.u8(0xEE).bytes(pattern(10));
  auto nsa = write("arc.nsa", w.take());
  EXPECT_EQ(qm::extract_august_nsa(ui_, nsa, output()), 1);
  // Size 4 gives the five bytes at offsets 23 to 27.
  EXPECT_EQ(outputs(), (file_map{{"x", slice(pattern(10), 0, 5)}}));
}

TEST_F(archive_test, hanihani_asks_once_and_decodes_ogg_members) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(2000, 1, 22050), {1, 22050, 0.4f, 3});
  const bytes ogg(tone.begin(), tone.end());
  // One extension is in capitals and one in small letters, so both spellings must be recognised as
  // Ogg. The .bmp member checks that other files pass through unchanged.
  auto nsa = write("arc.nsa", test_support::august_nsa({{"v1.OGG", ogg}, {"v2.ogg", ogg}, {"c.bmp", pattern(5)}}, true));
  // A single answer serves two Ogg members; the box count below confirms that the question is not
  // repeated for the second.
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_hanihani_nsa(ui_, nsa, output()), 1);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "ogg検出");
  auto files = outputs();
  // Three members, three files: the decoded ones replace their .ogg files instead of joining them.
  EXPECT_EQ(files.size(), 3u);
  for (const char* wav : {"v1.wav", "v2.wav"}) {
    // Checked before files[wav], since operator[] on a missing name would add an empty entry.
    ASSERT_TRUE(files.count(wav)) << wav;
    const bytes& w = files[wav];
    // 44 bytes is the size of the plain WAV header, and w[22] below needs at least that much.
    ASSERT_GE(w.size(), 44u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(w[22], 1);                    // mono
    // 2000 mono samples of 2 bytes make 4000, plus the header 4044.
    EXPECT_EQ(w.size(), 44u + 2000u * 2);  // every sample decoded
  }
  EXPECT_EQ(files["c.bmp"], pattern(5));
}

TEST_F(archive_test, hanihani_without_ogg_asks_nothing) {
  auto nsa = write("arc.nsa", test_support::august_nsa({{"c.bmp", pattern(5)}}, true));
  EXPECT_EQ(qm::extract_hanihani_nsa(ui_, nsa, output()), 1);
  EXPECT_TRUE(ui_.boxes.empty());
}

// ---- patisserie -------------------------------------------------------------------

TEST_F(archive_test, patisserie_names_from_the_lines) {
  struct lst_case {
    const char* label;
    std::vector<std::uint8_t> lst;  // as written, against two records
    file_map expected;
  };
  const bytes a = pattern(100, 1), b = pattern(7, 2);
  // Names come from the lines and bytes from the records, matched in order. Empty lines use up no
  // record: in the third case "bgm01" is the second line and still gets the first record.
  const lst_case cases[] = {
      {"CR LF after every line", test_support::bytes_of("bgm01\r\nbgm02\r\n"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"last line without CR LF", test_support::bytes_of("bgm01\r\nbgm02"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"LF only, empty lines", test_support::bytes_of("\r\nbgm01\n\nbgm02\n"), {{"bgm01.ogg", a}, {"bgm02.ogg", b}}},
      {"a name twice appends within the run", test_support::bytes_of("x\r\nx\r\n"), {{"x.ogg", [&] {
                                                                                       // Both records land in x.ogg in record order, 100 +
                                                                                       // 7 = 107 bytes.
                                                                                       bytes ab = a;
                                                                                       ab.insert(ab.end(), b.begin(), b.end());
                                                                                       return ab;
                                                                                     }()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The names are left blank because just the .bin half is used; each case supplies its own
    // .lst.
    auto pair = test_support::patisserie_lst_bin({{"", a}, {"", b}});
    auto lst = write("voice.lst", c.lst);
    // The data file is found by the list's own name with the other extension, so the two must
    // share a folder and a stem.
    write("voice.bin", pair.bin);
    EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, lst, output()), 1);
    EXPECT_EQ(outputs(), c.expected);
  }
}

TEST_F(archive_test, patisserie_second_run_does_not_grow_the_files) {
  auto pair = test_support::patisserie_lst_bin({{cp932("声01"), pattern(50, 1)}, {"se", pattern(3, 2)}}, false);
  auto lst = write("DATA.LST", pair.lst);
  write("data.Bin", pair.bin);  // the sibling differs in case
  const file_map expected = {{"声01.ogg", pattern(50, 1)}, {"se.ogg", pattern(3, 2)}};
  // The output folder is deliberately not cleared between the runs. Appending to a repeated name
  // holds within one run, so each run has to start its files afresh; otherwise the second would
  // leave 100 and 6 bytes instead of 50 and 3.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, lst, output()), 1);
    EXPECT_EQ(outputs(), expected) << "run " << run;
  }
}

TEST_F(archive_test, patisserie_bgm_decoded_on_yes) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(1500, 2, 44100), {2, 44100, 0.4f, 5});
  auto pair = test_support::patisserie_lst_bin({{"m01", bytes(tone.begin(), tone.end())}});
  auto lst = write("BGM.lst", pair.lst);
  write("BGM.bin", pair.bin);
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, lst, output()), 1);
  // At least one box, because just the first is examined; later ones are left open.
  ASSERT_GE(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "BGMファイル圧縮解除しますか？\n圧縮解除した場合、最大で10倍の容量を消費します。");
  auto files = outputs();
  // One file in all, so no m01.ogg is left beside the .wav.
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(files.count("m01.wav"));
  // 1500 stereo frames of 4 bytes make 6000, plus the 44-byte header.
  EXPECT_EQ(files["m01.wav"].size(), 44u + 1500u * 4);
}

TEST_F(archive_test, patisserie_missing_sibling) {
  // The list is readable here; what is missing is the .bin beside it, and the worker reports it
  // with the text used elsewhere for a missing input.
  auto lst = write("voice.lst", test_support::bytes_of("a\r\n"));
  EXPECT_EQ(qm::extract_patisserie_lst_archive(ui_, lst, output()), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルが存在しません"});
}

// ---- すたじお緑茶 -------------------------------------------------------------------

TEST_F(archive_test, ryokucha_members_and_ov_decoded) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(1000, 1, 22050), {1, 22050, 0.4f, 9});
  const bytes ogg(tone.begin(), tone.end());
  // "movie.mov" ends in the letters "ov" but its extension is .mov, so a test on the last two
  // letters alone would wrongly try to decode it. The .OV and .ov members check that case does not
  // matter.
  auto uni = write("data.uni", test_support::ryokucha_uni({{"cg\\bg01.png", pattern(60, 1)},
                                                           {"se\\s01.OV", ogg},
                                                           {"movie.mov", pattern(9, 2)},
                                                           {cp932("音声\\v.ov"), ogg}}));
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, uni, output()), 1);
  auto files = outputs();
  // The map hands out names in byte order, so the expected list must be sorted that way; UTF-8
  // Japanese comes after the ASCII names.
  std::vector<std::string> names;
  for (const auto& [n, b] : files) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"cg/bg01.png", "movie.mov", "se/s01.wav", "音声/v.wav"}));
  EXPECT_EQ(files["cg/bg01.png"], pattern(60, 1));
  EXPECT_EQ(files["movie.mov"], pattern(9, 2));
  EXPECT_EQ(files["se/s01.wav"].size(), 44u + 1000u * 2);
}

TEST_F(archive_test, ryokucha_input_failures) {
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, dir_ / "none.uni", output()), 0);
  // The file ends right after the number 5, with no entries behind it.
  auto bad = write("bad.uni", test_support::byte_writer().fill(12).le32(5).take());
  EXPECT_EQ(qm::extract_ryokucha_uni(ui_, bad, output()), 0);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"ファイルが存在しません", "ファイルに問題があります"}));
}

// ---- Xuse -------------------------------------------------------------------------

TEST_F(archive_test, xuse_cg_numbered_after_the_archive) {
  // Files are named after the archive's stem with a four-digit index from 0. All three entries
  // come out, unlike the sound archives below, which lose their last one.
  auto aif = write("ev.aif", test_support::xuse_aif({pattern(10, 1), pattern(20, 2), pattern(30, 3)}));
  EXPECT_EQ(qm::extract_xuse_cg_archive(ui_, aif, output()), 1);
  EXPECT_EQ(outputs(),
            (file_map{{"ev_0000.png", pattern(10, 1)}, {"ev_0001.png", pattern(20, 2)}, {"ev_0002.png", pattern(30, 3)}}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(archive_test, xuse_voice_kept_as_ogg_and_the_last_entry_left_out) {
  // The archive has no extension, so its whole name becomes the prefix.
  auto dat = write("BV01", test_support::xuse_sound({pattern(10, 1), pattern(11, 2), pattern(12, 3)}));
  // Declining the WAV question must leave the stored bytes as they are, under .ogg.
  ui_.answers = {platform::id_no};
  EXPECT_EQ(qm::extract_xuse_voice_se_archive(ui_, dat, output()), 1);
  EXPECT_EQ(outputs(), (file_map{{"BV01_0000.ogg", pattern(10, 1)}, {"BV01_0001.ogg", pattern(11, 2)}}));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ファイルをwav展開しますか？"});
}

TEST_F(archive_test, xuse_music_names) {
  const auto tone = test_support::encode_vorbis(test_support::test_tone(500, 2, 44100), {2, 44100, 0.4f, 11});
  const bytes ogg(tone.begin(), tone.end());
  // 27 entries leave 26 after the last is dropped, one for each title.
  const std::vector<bytes> entries(27, ogg);
  auto titles = qm::xuse_music_titles();
  ASSERT_EQ(titles.size(), 26u);
  // The answers to the two questions: wave for decoding to WAV, titled for using the titles as
  // names.
  struct music_case {
    const char* label;
    int wave, titled;
    std::string first, last, ext;
  };
  const music_case cases[] = {
      {"titles and WAVE", platform::id_yes, platform::id_yes, "まりっじ.wav", "非公開BGM.wav", ".wav"},
      {"titles, Ogg", platform::id_no, platform::id_yes, "まりっじ.ogg", "非公開BGM.ogg", ".ogg"},
      {"numbered, Ogg", platform::id_no, platform::id_no, "bgm0000_0000.ogg", "bgm0000_0025.ogg", ".ogg"},
  };
  // Written once and outside out_, so clearing the output between cases does not remove it.
  auto dat = write("bgm0000.dat", test_support::xuse_sound(entries));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // The order is the order of the questions, WAV first and titles second. The middle case
    // answers them differently, so it would fail if they were swapped.
    ui_.answers = {c.wave, c.titled};
    EXPECT_EQ(qm::extract_xuse_music_archive(ui_, dat, output()), 1);
    auto files = outputs();
    EXPECT_EQ(files.size(), 26u);  // 27 entries, the last left out
    EXPECT_TRUE(files.count(c.first));
    EXPECT_TRUE(files.count(c.last));
    for (const auto& [n, b] : files) EXPECT_EQ(std::filesystem::path(n).extension(), c.ext) << n;
    if (c.titled == platform::id_yes) {
      // With 26 files and each title present, no two titles can have shared a file.
      for (auto t : titles) EXPECT_TRUE(files.count(std::string(t) + c.ext)) << t;
    }
  }
}

TEST_F(archive_test, xuse_voice_that_does_not_decode_is_kept_as_ogg) {
  // Neither entry is Ogg data, so decoding fails although the answer is yes. The first must then
  // come out byte for byte as .ogg, with no partial .wav beside it; the second is the last entry
  // and is left out.
  auto dat = write("BV02", test_support::xuse_sound({pattern(5000, 1), pattern(3, 2)}));
  ui_.answers = {platform::id_yes};
  EXPECT_EQ(qm::extract_xuse_voice_se_archive(ui_, dat, output()), 1);
  EXPECT_EQ(outputs(), (file_map{{"BV02_0000.ogg", pattern(5000, 1)}}));
}

}  // namespace
}  // namespace plain_archive_test
