/*
 * Plants signatures in generated data and checks where the scans find them and which bytes the
 * carvers write for them. The scan tests work on bytes in memory first, then hold the file
 * overloads to the same answers. The carver tests build a package, write it to a scratch folder,
 * run a command under a headless UI and compare its output files with slices of the package taken
 * at the builder's offsets. The keyed tests XOR a package with one byte and expect the plain
 * carver's pieces back. Return values matter throughout: 1 is success, while 0 and
 * carve_nothing_found are different failures.
 */
#include "converter/extractors/signature_carvers.h"

#include "carver_test_util.h"
#include "platform/headless_ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace carver_test;
using namespace test_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- The block scan -----------------------------------------------------------

struct hit_case {
  const char* what;
  std::size_t size;
  std::vector<std::size_t> signatures_at;  // where "RIFF" is written
  // Expected offsets count from the start of the data, not of the block, and ascend: a hit at 3000
  // is reported as 3000.
  std::vector<std::uint64_t> hits;
};

class BlockHits : public ::testing::TestWithParam<hit_case> {};

// With no block argument the scan works in blocks of 1024 bytes. A signature belongs to the block
// its first byte lies in, and later ones starting in the same block are dropped.
TEST_P(BlockHits, FirstHitOfEachBlockOnly) {
  const hit_case& c = GetParam();
  bytes data = quiet_bytes(c.size);
  // The bound on the inner loop lets a case plant a signature that runs off the end: at 2048 in
  // 2050 bytes only "RI" is written.
  for (std::size_t at : c.signatures_at)
    for (std::size_t j = 0; j < 4 && at + j < data.size(); ++j) data[at + j] = "RIFF"[j];
  EXPECT_EQ(qm::find_block_hits(data, qm::riff_signature), c.hits) << c.what;
}

// The boundary cases pin the ownership rule. Offsets 1022 and 1030 are 8 bytes apart yet both
// count, since they start in blocks 0 and 1. A signature at 1021 ends at 1024, in the next block,
// so a scan that stops reading at the block's edge would lose it. At 2048 the signature just fits
// 2052 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockHits,
    ::testing::Values(hit_case{"two in one block make one hit", 4000, {10, 500}, {10}},
                      hit_case{"one per block", 4000, {0, 1024, 3000}, {0, 1024, 3000}},
                      hit_case{"only at 0", 3000, {0}, {0}}, hit_case{"none", 3000, {}, {}},
                      hit_case{"across a block boundary, found in its own block", 3000, {1022, 1030}, {1022, 1030}},
                      hit_case{"starting in the last 3 bytes of a block", 3000, {1021, 2047}, {1021, 2047}},
                      hit_case{"at the very end", 2052, {2048}, {2048}},
                      hit_case{"cut off by the end of the file", 2050, {2048}, {}},
                      hit_case{"a file shorter than the signature", 3, {}, {}}, hit_case{"an empty file", 0, {}, {}},
                      hit_case{"a small file in one block", 900, {100, 200}, {100}}));

// Three enciphered signatures are planted but two keys are expected: 255 is left out although its
// bytes are there. The count also relies on the filler holding no signature under another key.
TEST(KeysWithHits, FindsEveryKeyOnceAndNeverKey255) {
  bytes data = quiet_bytes(5000);
  // Writes "RIFF" as it looks after XOR with the key; for 0x5A the bytes are 08 13 1C 1C.
  auto put = [&](std::size_t at, std::uint8_t key) {
    for (std::size_t j = 0; j < 4; ++j) data[at + j] = static_cast<std::uint8_t>("RIFF"[j] ^ key);
  };
  put(100, 0x5A);
  put(2000, 0x13);
  put(4000, 0xFF);
  const auto keys = qm::keys_with_hits(data, qm::riff_signature);
  EXPECT_EQ(keys.count(), 2u);
  EXPECT_TRUE(keys.test(0x5A));
  EXPECT_TRUE(keys.test(0x13));
  EXPECT_FALSE(keys.test(0xFF));
  // The analysis agrees with a search for each key's enciphered signature.
  for (int k = 0; k < 255; ++k) {
    std::string sig = "RIFF";
    // XOR on the signature instead of the data gives the same matches, so each key can be checked
    // by a plain search. The loop ends at 254 because 255 would disagree by design.
    for (char& ch : sig) ch = static_cast<char>(ch ^ k);
    EXPECT_EQ(keys.test(k), !qm::find_block_hits(data, sig).empty()) << k;
  }
}

// ---- The scans over a file, a window at a time --------------------------------------

// Signatures across the seams of the windows, and in the blocks after a hit: the file scans
// find what one scan over all its bytes finds.
TEST(WindowedScans, FindWhatOneScanOverTheWholeDataFinds) {
  const std::size_t w = qm::carve_window;
  bytes data = quiet_bytes(2 * w + 5000);
  // The offsets are chosen so that the block size changes the answer. Of 0, 700 and 1030, blocks
  // of 1024 report 0 and 1030, while blocks of 512 report all three. The entry at 2 * w - 1 has
  // one byte before a multiple of the window size and three after it.
  std::vector<std::size_t> at = {0, 700, 1030, w - 2, w + 1, w + 1500, 2 * w - 3, 2 * w - 1, 2 * w + 4000};
  for (std::size_t a : at)
    for (std::size_t j = 0; j < 4; ++j) data[a + j] = "RIFF"[j];
  // This one is visible only to the key analysis, as the plain signature search does not match
  // bytes enciphered with 0x21.
  for (std::size_t j = 0; j < 4; ++j) data[w + 3000 + j] = static_cast<std::uint8_t>("RIFF"[j] ^ 0x21);
  const fs::path dir = scratch_dir();
  write_file(dir / "big.pak", data);
  const auto input = qm::open_carved_input(dir / "big.pak");
  ASSERT_TRUE(input);
  // A block of one byte turns off the dropping of later hits, so each planted signature that is
  // intact has to be found at its own offset.
  for (std::size_t block : {std::size_t{1024}, std::size_t{512}, std::size_t{1}}) {
    SCOPED_TRACE(block);
    const auto hits = qm::find_block_hits(*input, qm::riff_signature, block);
    // The file overload wraps its list, because reading can fail; it must be tested before it is
    // dereferenced.
    ASSERT_TRUE(hits);
    EXPECT_EQ(*hits, qm::find_block_hits(data, qm::riff_signature, block));
  }
  const auto keys = qm::keys_with_hits(*input, qm::riff_signature);
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, qm::keys_with_hits(data, qm::riff_signature));
  EXPECT_TRUE(keys->test(0x21));
}

// A file cut short by another program after it was opened: the scans and the bitmap walk
// say so, and the carver names the input as cut; nothing reads past the new end.
TEST(WindowedScans, AFileCutShortAfterItWasOpenedIsToldNotAFault) {
  const fs::path dir = scratch_dir();
  bytes data = quiet_bytes(3 * qm::carve_window);
  for (std::size_t j = 0; j < 4; ++j) data[2 * qm::carve_window + j] = "RIFF"[j];
  write_file(dir / "cut.pak", data);
  const auto input = qm::open_carved_input(dir / "cut.pak");
  ASSERT_TRUE(input);
  // The new end falls inside the first window, and the signature at two windows is now gone from
  // the file, though the input was opened while it was there.
  fs::resize_file(dir / "cut.pak", qm::carve_window / 2);
  // An empty result here means the read failed. It must stay distinct from a result that holds an
  // empty list, which would say that the file was read and has no hits.
  EXPECT_FALSE(qm::find_block_hits(*input, qm::riff_signature));
  EXPECT_FALSE(qm::keys_with_hits(*input, qm::riff_signature));
  EXPECT_FALSE(qm::walk_tactics_bitmaps(*input));
}

// ---- The general carvers ---------------------------------------------------------

struct general_case {
  const char* what;
  // Builds one member from a body size and a number that varies its content. For riff_member the
  // size leaves out a header of 44 bytes.
  bytes (*member)(std::size_t, std::uint32_t);
  std::string signature;
  std::string extension;
};

class GeneralCarvers : public ::testing::TestWithParam<general_case> {};

// Members at various places: each piece runs from its signature to the next one.
TEST_P(GeneralCarvers, PiecesRunFromSignatureToSignature) {
  platform::headless_ui ui;
  const general_case& c = GetParam();
  const fs::path dir = scratch_dir();
  const package p = build_package({c.member(3000, 1), c.member(100, 2), c.member(5000, 3)}, {700, 1500, 1100}, 900);
  write_file(dir / "voice.pak", p.data);
  fs::create_directories(dir / "out");

  // WAV has its own entry point, which knows its signature and extension; the JPEG and PNG cases
  // pass theirs to the shared carver.
  const int r = c.extension == ".wav" ? qm::carve_riff_pieces(ui, {.input = dir / "voice.pak", .output = dir / "out/"})
                                      : qm::carve_magic_pieces(ui, {.input = dir / "voice.pak", .output = dir / "out/"},
                                                               c.signature, c.extension);
  ASSERT_EQ(r, 1);
  const std::string e = c.extension;
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("voice_00000" + e, "voice_00001" + e, "voice_00002" + e));
  // A piece ends where the next signature starts, so filler after a member stays in that member's
  // piece. Bytes before the first signature go into no file.
  EXPECT_EQ(file_bytes_of(dir / ("out/voice_00000" + e)), slice(p.data, p.offsets[0], p.offsets[1]));
  EXPECT_EQ(file_bytes_of(dir / ("out/voice_00001" + e)), slice(p.data, p.offsets[1], p.offsets[2]));
  // The last piece has no following signature and runs to the end of the file, trailing filler
  // included.
  EXPECT_EQ(file_bytes_of(dir / ("out/voice_00002" + e)), slice(p.data, p.offsets[2], p.data.size()));
}

INSTANTIATE_TEST_SUITE_P(Formats, GeneralCarvers,
                         ::testing::Values(general_case{"riff", riff_member, "RIFF", ".wav"},
                                           general_case{"jpeg", jpeg_member, std::string(qm::jpeg_signature), ".jpg"},
                                           general_case{"png", png_member, std::string(qm::png_signature), ".png"}));

TEST(GeneralCarvers, TwoSignaturesInOneBlockMakeOnePiece) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  // A member of 54 bytes at 0 and another at 200 share the first block, so the second is not cut
  // out but stays inside the first piece. The one at 1024 opens the next block and ends that
  // piece.
  const package p = place_members({riff_member(10), riff_member(10), riff_member(10)}, {0, 200, 1024}, 1500);
  write_file(dir / "a.bin", p.data);
  ASSERT_EQ(qm::carve_riff_pieces(ui, {.input = dir / "a.bin", .output = dir}), 1);
  EXPECT_EQ(file_bytes_of(dir / "a_00000.wav"), slice(p.data, 0, 1024));
  EXPECT_EQ(file_bytes_of(dir / "a_00001.wav"), slice(p.data, 1024, p.data.size()));
  EXPECT_FALSE(fs::exists(dir / "a_00002.wav"));
}

// Hostile and boundary inputs: no crash, no file beyond what is there.
TEST(GeneralCarvers, EdgesOfTheFile) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  struct edge {
    const char* name;
    bytes data;
    // Sizes of the files expected in the case's own folder; an empty list also means that the
    // command must answer carve_nothing_found.
    std::vector<std::size_t> piece_sizes;
  } cases[] = {
      {"empty", {}, {}},
      {"short", as_bytes("RIF"), {}},
      {"only_signature", as_bytes("RIFF"), {4}},
      {"signature_at_end",
       [] {
         bytes b = quiet_bytes(2000);
         // Going through std::string leaves out the literal's closing zero byte. With it the file
         // would end one byte later and the piece would be 5 bytes, not 4.
         for (char ch : std::string("RIFF")) b.push_back(static_cast<std::uint8_t>(ch));
         return b;
       }(),
       {4}},
      {"signature_cut_at_end",
       [] {
         bytes b = quiet_bytes(2000);
         for (char ch : std::string("RIF")) b.push_back(static_cast<std::uint8_t>(ch));
         return b;
       }(),
       {}},
      {"whole_file", riff_member(5000), {5044}},
  };
  for (const auto& c : cases) {
    // Each case gets its own output folder, so files left by an earlier case cannot enter the
    // count.
    const fs::path out = dir / c.name;
    fs::create_directories(out);
    write_file(dir / (std::string(c.name) + ".pak"), c.data);
    // Nothing found is not done: the command says so.
    EXPECT_EQ(qm::carve_riff_pieces(ui, {.input = dir / (std::string(c.name) + ".pak"), .output = out}),
              c.piece_sizes.empty() ? qm::carve_nothing_found : 1)
        << c.name;
    const auto names = names_in(out);
    ASSERT_EQ(names.size(), c.piece_sizes.size()) << c.name;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fs::file_size(out / names[i]), c.piece_sizes[i]);
  }
  // A missing input reports no success, and writes nothing.
  EXPECT_EQ(qm::carve_riff_pieces(ui, {.input = dir / "missing.pak", .output = dir / "empty"}), 0);
  // A folder that cannot be made is not a success either; a missing one is made.
  write_file(dir / "one.pak", riff_member(10));
  // The path goes through one.pak, a regular file, so no folder can be created there. The next
  // call asks for two missing levels and must get both.
  EXPECT_EQ(qm::carve_riff_pieces(ui, {.input = dir / "one.pak", .output = dir / "one.pak/sub/"}), 0);
  EXPECT_EQ(qm::carve_riff_pieces(ui, {.input = dir / "one.pak", .output = dir / "new/folder/"}), 1);
  // The signature is at 0 and nothing follows the member, so the piece is the whole input, named
  // after the input's stem.
  EXPECT_EQ(file_bytes_of(dir / "new/folder/one_00000.wav"), riff_member(10));
}

// ---- The automatic analysis ---------------------------------------------------

struct keyed_case {
  std::string signature;
  bytes (*member)(std::size_t, std::uint32_t);
  std::string extension;
};

class KeyedCarver : public ::testing::TestWithParam<keyed_case> {};

// Key by key as the dispatch calls it: the first key with hits writes pieces
// equal to the plain carver's on the unenciphered package.
TEST_P(KeyedCarver, FindsTheKeyAndWritesDecipheredPieces) {
  platform::headless_ui ui;
  const keyed_case& c = GetParam();
  const fs::path dir = scratch_dir();
  const package p = build_package({c.member(2000, 1), c.member(3000, 2), c.member(700, 3)}, {300, 2000, 5}, 100);
  // A stray match under another key would spoil the search below. If the plain package also
  // matched key 0x13, the enciphered one would match 0x13 ^ 0x5A = 0x49, which is tried before
  // 0x5A.
  ASSERT_EQ(qm::keys_with_hits(p.data, c.signature).count(), 1u) << "the fixture holds only its own signatures";
  write_file(dir / "plain.pak", p.data);
  byte_writer enciphered;
  // The whole package is enciphered, filler included, so deciphering must cover entire pieces and
  // not just the signatures.
  enciphered.bytes(p.data).xor_with(0x5A);
  write_file(dir / "game.pak", enciphered.data());
  fs::create_directories(dir / "plain");
  fs::create_directories(dir / "auto");

  ASSERT_EQ(qm::carve_magic_pieces(ui, {.input = dir / "plain.pak", .output = dir / "plain"}, c.signature, c.extension),
            1);
  int found_at = -1;
  // Keys go up from 0 and the loop stops at the first nonzero answer. The 90 keys before 0x5A must
  // answer 0 and write nothing, or the count of three files below would fail.
  for (int key = 0; key <= 254; ++key)
    if (qm::carve_keyed_magic_pieces(
            ui, {.input = dir / "game.pak", .output = dir / "auto", .key = static_cast<std::uint8_t>(key)}, c.signature,
            c.extension) != 0) {
      found_at = key;
      break;
    }
  EXPECT_EQ(found_at, 0x5A);
  const auto names = names_in(dir / "auto");
  ASSERT_EQ(names.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The numbers have leading zeros, so the position in the sorted listing is also the piece
    // number. The stem differs between the two runs because it comes from the input file.
    EXPECT_EQ(names[i], "game_0000" + std::to_string(i) + c.extension);
    EXPECT_EQ(file_bytes_of(dir / "auto" / names[i]),
              file_bytes_of(dir / "plain" / ("plain_0000" + std::to_string(i) + c.extension)));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeyedCarver,
                         ::testing::Values(keyed_case{"RIFF", riff_member, ".wav"},
                                           keyed_case{std::string(qm::jpeg_signature), jpeg_member, ".jpg"},
                                           keyed_case{std::string(qm::png_signature), png_member, ".png"}));

TEST(KeyedCarver, KeyZeroWritesWhatThePlainCarverWrites) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  const package p = build_package({riff_member(1500), riff_member(10)}, {10, 10});
  write_file(dir / "x.pak", p.data);
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  // XOR with 0 changes nothing, so both carvers see the same bytes. They write to separate
  // folders, since their file names are equal and would otherwise overwrite each other.
  ASSERT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = dir / "x.pak", .output = dir / "a", .key = 0}, "RIFF", ".wav"),
            1);
  ASSERT_EQ(qm::carve_riff_pieces(ui, {.input = dir / "x.pak", .output = dir / "b"}), 1);
  EXPECT_EQ(names_in(dir / "a"), names_in(dir / "b"));
  for (const auto& n : names_in(dir / "a")) EXPECT_EQ(file_bytes_of(dir / "a" / n), file_bytes_of(dir / "b" / n));
}

// Every key asked on its own gives the answer a fresh try of that key gives,
// also when the file changed since the last analysis.
TEST(KeyedCarver, AnswersStayTrueWhenCalledOutOfOrderOrAfterAChange) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  const fs::path in = dir / "in.pak";
  byte_writer w;
  w.bytes(build_package({riff_member(100)}, {50}).data).xor_with(0x21);
  write_file(in, w.data());
  fs::create_directories(dir / "o");
  EXPECT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = in, .output = dir / "o", .key = 0}, "RIFF", ".wav"), 0);
  // The file matches key 0x21 only, so its neighbour 0x20 must get 0 even right after key 0 was
  // asked about the same file.
  EXPECT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = in, .output = dir / "o", .key = 0x20}, "RIFF", ".wav"), 0);
  // Another file of another size in its place: key 0x22 now has hits.
  byte_writer w2;
  w2.bytes(build_package({riff_member(300)}, {50}).data).xor_with(0x22);
  write_file(in, w2.data());
  // The path is the same but the content now matches 0x22. An analysis kept from the earlier calls
  // would still say 0x21 and give 0 here.
  EXPECT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = in, .output = dir / "o", .key = 0x22}, "RIFF", ".wav"), 1);
  EXPECT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = in, .output = dir / "o", .key = 255}, "RIFF", ".wav"), 0);
  // A missing input gives the same 0 as a key without hits, so the caller cannot tell the two
  // apart by this value.
  EXPECT_EQ(qm::carve_keyed_magic_pieces(ui, {.input = dir / "missing", .output = dir / "o", .key = 0}, "RIFF", ".wav"),
            0);
}

// ---- 結い橋 ---------------------------------------------------------------------

TEST(CsPack2, VoicesAreNumberedAndMusicIsToldByItsFileName) {
  const fs::path dir = scratch_dir();
  const package p = build_package({riff_member(1200, 1), riff_member(50, 2)}, {0, 900});
  write_file(dir / "cs_vo.dat", p.data);
  // Both files hold the same bytes, so only the input's file name can decide between the voice and
  // the music naming.
  write_file(dir / "CS_VG.dat", p.data);
  platform::headless_ui ui;
  ASSERT_EQ(qm::carve_cspack2_waves(ui, {.input = dir / "cs_vo.dat", .output = dir / "voice/"}), 1);
  ASSERT_EQ(qm::carve_cspack2_waves(ui, {.input = dir / "CS_VG.dat", .output = dir / "music/"}), 1);
  EXPECT_THAT(names_in(dir / "voice"), ElementsAre("結い橋音声データ☆No_00000.wav", "結い橋音声データ☆No_00001.wav"));
  EXPECT_THAT(names_in(dir / "music"), ElementsAre("結い橋音楽データ☆No_00000.wav", "結い橋音楽データ☆No_00001.wav"));
  EXPECT_EQ(file_bytes_of(dir / "voice/結い橋音声データ☆No_00001.wav"), slice(p.data, p.offsets[1], p.data.size()));
  // Two runs leave two boxes in all: the notice about generated names is shown, and success adds
  // no box of its own.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].caption, "QuillmarchTern");
  EXPECT_EQ(ui.boxes[0].text,
            "現時点では、当抽出プログラムは内部で定義されているファイル名を使用せずに抽出を行います。\n"
            "ファイル名はプログラム内部で自動生成し、通し番号を付加して出力します。\n");
}

TEST(CsPack2, ImagesGoIntoFoldersOfAHundred) {
  // The folder name gives the hundred the number falls in, with the upper bound belonging to the
  // next folder: 99 is in 0～100, 100 in 100～200.
  EXPECT_EQ(qm::cspack2_group_folder(0), "0～100");
  EXPECT_EQ(qm::cspack2_group_folder(99), "0～100");
  EXPECT_EQ(qm::cspack2_group_folder(100), "100～200");
  EXPECT_EQ(qm::cspack2_group_folder(1234), "1200～1300");

  const fs::path dir = scratch_dir();
  std::vector<bytes> members;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < 102; ++i) {
    members.push_back(hg2_member(600, static_cast<std::uint32_t>(i)));
    // Each member starts in its own block of 1024, shifted by 0 to 300 bytes so that pieces must
    // be cut at the signature and not at the block's edge.
    offsets.push_back(i * 1024 + (i % 7) * 50);
  }
  const package p = place_members(members, offsets);
  write_file(dir / "cs_hg2.dat", p.data);
  platform::headless_ui ui;
  ASSERT_EQ(qm::carve_cspack2_hg2_images(ui, {.input = dir / "cs_hg2.dat", .output = dir / "cg/"}), 1);
  EXPECT_THAT(names_in(dir / "cg"), ElementsAre("0～100", "100～200"));
  EXPECT_EQ(names_in(dir / "cg/0～100").size(), 100u);
  EXPECT_THAT(names_in(dir / "cg/100～200"), ElementsAre("Yui_CG-No_00100.hg2", "Yui_CG-No_00101.hg2"));
  // Numbering runs on across folders. Offsets 102500 and 103574 make this piece 1074 bytes long,
  // filler included.
  EXPECT_EQ(file_bytes_of(dir / "cg/100～200/Yui_CG-No_00100.hg2"), slice(p.data, offsets[100], offsets[101]));
  EXPECT_EQ(file_bytes_of(dir / "cg/0～100/Yui_CG-No_00005.hg2"), slice(p.data, offsets[5], offsets[6]));
}

// ---- 鈴がうたう日 -------------------------------------------------------------------

TEST(TacticsArchive, BitmapsThenJpegsAndSmallPiecesOfThisRunOnlyAreRemoved) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  const bytes b0 = bmp_member(20, 10, 1), b1 = bmp_member(16, 12, 2), b2 = bmp_member(30, 30, 3);
  // Two real JPEG images and a stray "JFIF" that makes a piece of less than 512 bytes.
  const bytes j0 = jpeg_member(3000, 4), j1 = jpeg_member(1500, 5);
  bytes stray = as_bytes("xxJFIF");
  // Rounds up to a multiple of 512 past the bitmaps, so that the offsets added below map straight
  // to blocks of 512.
  const std::size_t jpeg_start = ((b0.size() + b1.size() + b2.size()) / 512 + 1) * 512;
  // "JFIF" of the stray in the 9th 512-byte block after jpeg_start, that of j1 in the 10th.
  const package p =
      place_members({b0, b1, b2, j0, stray, j1},
                    {0, b0.size(), b0.size() + b1.size(), jpeg_start, jpeg_start + 4200, jpeg_start + 4650}, 0, 9);
  write_file(dir / "data.pak", p.data);
  fs::create_directories(dir / "out");
  // These are under 512 bytes and carry the extensions the command writes. They must survive,
  // since the removal of small pieces covers files of the current run alone.
  write_file(dir / "out/mine.bmp", as_bytes("a user's small bitmap"));
  write_file(dir / "out/mine.jpg", as_bytes("a user's small jpeg"));

  ASSERT_EQ(qm::extract_tactics_archive(ui, {.input = dir / "data.pak", .output = dir / "out/"}, "CG"), 1);
  // The third bitmap, b2, gets no file. The gap at CG0001.jpg is the removed stray: numbers are
  // given before removal and not closed up. A dot sorts before a digit, hence CG000.bmp ahead of
  // CG0000.jpg.
  EXPECT_THAT(names_in(dir / "out"),
              ElementsAre("CG000.bmp", "CG0000.jpg", "CG0002.jpg", "CG001.bmp", "mine.bmp", "mine.jpg"));
  EXPECT_EQ(file_bytes_of(dir / "out/CG000.bmp"), b0);
  EXPECT_EQ(file_bytes_of(dir / "out/CG001.bmp"), b1);
  // A JPEG piece starts 6 bytes before its "JFIF". The stray's is at jpeg_start + 4202, so this
  // piece ends at + 4196, and the stray's own piece, up to + 4650, is 454 bytes and falls under
  // the limit.
  EXPECT_EQ(file_bytes_of(dir / "out/CG0000.jpg"), slice(p.data, jpeg_start, jpeg_start + 4196));
  EXPECT_EQ(file_bytes_of(dir / "out/CG0002.jpg"), slice(p.data, jpeg_start + 4650, p.data.size()));
}

struct walk_case {
  const char* what;
  bytes data;
  // The size fields the walk accepted, in file order, up to the point where it stopped.
  std::vector<std::uint32_t> sizes;
};

// The stored size counts the whole bitmap, with 6 bytes for "BM" and the size itself, so bm(100,
// 94) is truthful and bm(1000, 54) claims far more than its 60 bytes.
bytes bm(std::uint32_t size, std::size_t body) {
  byte_writer w;
  w.text("BM").le32(size).bytes(quiet_bytes(body));
  return w.take();
}
bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class TacticsWalk : public ::testing::TestWithParam<walk_case> {};

// Stopping keeps what was accepted so far. A bad size is not skipped over: after bm(3, 94) the
// sound bitmap behind it is not reported.
TEST_P(TacticsWalk, StopsAtTheEndAndAtTheFirstImplausibleSize) {
  EXPECT_EQ(qm::walk_tactics_bitmaps(GetParam().data), GetParam().sizes) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TacticsWalk,
                         ::testing::Values(walk_case{"back to back", cat({bm(100, 94), bm(60, 54)}), {100, 60}},
                                           walk_case{"junk between",
                                                     cat({quiet_bytes(10), bm(100, 94), quiet_bytes(4), bm(60, 54)}),
                                                     {100, 60}},
                                           walk_case{"size past the end", cat({bm(100, 94), bm(1000, 54)}), {100}},
                                           walk_case{"size exactly to the end", cat({bm(100, 94)}), {100}},
                                           walk_case{"size smaller than a header", cat({bm(3, 94), bm(100, 94)}), {}},
                                           walk_case{"huge size", cat({bm(0xFFFFFFFF, 94)}), {}},
                                           walk_case{"BM without its size", as_bytes("xxBM\x01"), {}},
                                           walk_case{"odd length", as_bytes("abc"), {}}, walk_case{"empty", {}, {}}));

TEST(TacticsArchive, MissingInputAndJfifStartClampedAtZero) {
  platform::headless_ui ui;
  const fs::path dir = scratch_dir();
  EXPECT_EQ(qm::extract_tactics_archive(ui, {.input = dir / "missing", .output = dir / "out"}, "CG"), 0);
  // "JFIF" is at offset 2 here, so going back 6 bytes would give -4. The start is held at 0 and
  // the piece is the whole file of 2006 bytes.
  bytes data = cat({as_bytes("\xFF\xD8JFIF"), quiet_bytes(2000)});
  write_file(dir / "j.pak", data);
  ASSERT_EQ(qm::carve_jfif_images(dir / "j.pak", dir, "P"), 1);
  EXPECT_EQ(file_bytes_of(dir / "P0000.jpg"), data);
}

}  // namespace
