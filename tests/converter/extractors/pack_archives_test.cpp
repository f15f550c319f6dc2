// The RepiPack and LostPassage readers and workers on generated archives:
// these members in, these files out; the layout probe's table; the pack layer
// on its own (LZSS members against the toolkit's classic decoder, stored
// copies, the name split) and the entry dates.
#include "converter/extractors/pack_archives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/extractors/pack_archives_format.h"
#include "converter/toolkit/lzss.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/lzss_encoder.h"
#include "tests/support/mixed_data.h"
#include "tests/support/pack_archive_writers.h"

namespace plain_archive_test {
namespace {

using test_support::lostpassage_member;
using test_support::pack_member;
using test_support::repipack_options;

// The layout an archive's bytes are recognised as: its cipher type, or -1 when none.
int probed_cipher(const bytes& archive) {
  // Any failure to open gives -1, so a refused head and a damaged index look the same here.
  // Otherwise 0 is the plain layout, 1 and 2 are the ciphers of layout 3, and 3 is the
  // nibble-swapped layout 2.
  qm::pack_stream stream;
  if (qm::open_pack_stream(archive, stream) != qm::pack_ok) return -1;
  return static_cast<int>(stream.layout.cipher);
}

// ---- Probe --------------------------------------------------------------------------

TEST(pack_probe, layouts_recognised_and_refused) {
  const std::vector<pack_member> one = {{"a.bin", pattern(10)}};
  auto layout_3 = [&](repipack_options o) { return test_support::repipack_archive(one, o); };
  // Builds a plain archive whose first name has its dot at file offset `at`. That must be 4 or
  // more, since at - 4 is unsigned and would wrap.
  auto plain_with_pcm_dot_at = [](std::size_t at) {
    // The name field starts at byte 4.
    std::string name(at - 4, 'n');
    // The mixed case shows that the probe compares the suffix without regard to case.
    name += ".PcM";
    return test_support::repipack_archive({{name, pattern(10)}}, {.layout = 1});
  };
  struct probe_case {
    const char* label;
    bytes archive;
    int cipher;
  };
  // Both variants start from a well-formed archive and spoil one thing each, the length or the
  // version byte, so a refusal can have no other cause.
  bytes short_file = layout_3({});
  short_file.resize(147);
  bytes version_3 = layout_3({});
  version_3[8] = 3;
  // The pairs 3 and 4, 128 and 129 mark both ends of the accepted key block lengths. With L = 6
  // only the first four bytes make a whole word, so the suffix is two deciphered bytes followed by
  // two left as stored. For the plain layout a dot at 47 puts ".pcm" in bytes 47 to 50; at 48 it
  // would fill the name field to its last byte, 51.
  const probe_case cases[] = {
      {"\".DAT\"", layout_3({.suffix = ".DAT"}), 1},
      {"\".dat\"", layout_3({.suffix = ".dat"}), 1},
      {"\".DaT\", cipher 2", layout_3({.cipher = 2, .suffix = ".DaT"}), 2},
      {"\",DAT\"", layout_3({.suffix = ",DAT"}), -1},
      {"L = 6, its last four bytes half deciphered", layout_3({.key_block_length = 6}), 1},
      {"L = 4", layout_3({.key_block_length = 4}), 1},
      {"L = 128", layout_3({.cipher = 2, .key_block_length = 128}), 2},
      {"version 3", version_3, -1},
      {"L = 3", layout_3({.key_block_length = 3}), -1},
      {"L = 129", layout_3({.key_block_length = 129}), -1},
      {"count 0", layout_3({.count = 0}), -1},
      {"147 bytes", short_file, -1},
      {"\".pcm\" dot at 4", plain_with_pcm_dot_at(4), 0},
      {"\".pcm\" dot at 47", plain_with_pcm_dot_at(47), 0},
      {"\".pcm\" dot at 48", plain_with_pcm_dot_at(48), -1},
      {"layout 2", test_support::repipack_archive(one, {.layout = 2}), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(probed_cipher(c.archive), c.cipher) << c.label;
}

TEST(pack_probe, first_layout_that_passes_wins) {
  // A head that passes both the plain and the nibble-swapped tests.
  test_support::byte_writer w;
  // Read as plain, this is a count of 1 and a name from byte 4 whose ".pcm" has its dot at byte
  // 24.
  w.le32(1).le32(12).le32(0x100).le32(0).le32(0).le32(0x0000'1000).text(".pcm");
  // The head is 28 bytes long here, so 24 bytes of fill put the 2048 at byte 52, where the plain
  // layout keeps its first offset. The last fill brings the file to 2,100 bytes, past that offset.
  w.fill(52 - w.size()).le32(2048).fill(2100 - 56);
  bytes head = w.take();
  EXPECT_EQ(probed_cipher(head), 0);
  // A comma for the dot spoils the plain test alone, and the same bytes are then taken as the
  // swapped layout. So the first result came from the order of the tests.
  head[24] = ',';
  EXPECT_EQ(probed_cipher(head), 3);
}

TEST(pack_probe, the_table_must_lie_in_the_file) {
  // The last plain entry needs its own 52 bytes only.
  bytes exact = test_support::repipack_archive({{"a.pcm", pattern(3)}}, {.layout = 1});
  qm::pack_stream stream;
  ASSERT_EQ(qm::open_pack_stream(exact, stream), qm::pack_ok);
  EXPECT_EQ(stream.layout.count, 1u);
  // Four bytes of count and one entry of 52 make 56. Asking for room beyond the last entry would
  // refuse archives that are complete.
  EXPECT_EQ(stream.layout.first + stream.layout.count * stream.layout.step, 56u);
  for (int layout : {2, 3}) {
    // With this count the size of the table no longer fits in 32 bits, so a check that wrapped
    // around could take it for a small one.
    bytes big = test_support::repipack_archive({{"a.pcm", pattern(3)}}, {.layout = layout, .count = 0xFFFFFFFF});
    EXPECT_EQ(probed_cipher(big), -1) << layout;
  }
  // 1,000 plain entries whose first offset agrees with their count, in a file of 2 KB.
  bytes plain = exact;
  // The count is stored low byte first: 1,000 becomes 0xE8, 0x03.
  plain[0] = 1000 & 0xFF;
  plain[1] = 1000 >> 8;
  plain[52] = 0;
  // The table would end at 4 + 1,000 * 52 = 52,004, and 53,248 is the next multiple of 2,048 above
  // it. Count and offset therefore agree, and it is the length of the file that has to refuse this
  // head.
  plain[53] = 53248 >> 8;
  EXPECT_EQ(probed_cipher(plain), -1);
}

// ---- RepiPack members ---------------------------------------------------------------

TEST_F(archive_test, plain_layout_sizes_from_the_next_offset) {
  // Plain entries hold no sizes, so a member ends where the next one starts. The empty b.bin
  // shares its offset with the member after it and must still come out as a file. The first name
  // ends in ".pcm" because the probe looks for that.
  const std::vector<pack_member> members = {
      {"se\\a.pcm", pattern(100, 1)}, {"b.bin", {}}, {cp932("表.txt"), pattern(7, 2)}, {"c.txt", pattern(5000, 3)}};
  auto dat = write("clover.dat", test_support::repipack_archive(members, {.layout = 1}));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 1);
  // A backslash in a stored name becomes a folder, and CP932 names come out as Unicode.
  EXPECT_EQ(
      outputs(),
      (file_map{{"se/a.pcm", pattern(100, 1)}, {"b.bin", {}}, {"表.txt", pattern(7, 2)}, {"c.txt", pattern(5000, 3)}}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(archive_test, swapped_layout_names_from_the_first_bytes) {
  // Two bytes or four are enough to choose the extension; the rest is plain test data, so nothing
  // here relies on a valid WAVE file or bitmap.
  bytes riff = pattern(40, 1), bm = pattern(30, 2);
  std::copy_n("RIFF", 4, riff.begin());
  std::copy_n("BM", 2, bm.begin());  // no bitmap beyond its first two bytes
  std::vector<pack_member> members = {{"", riff}, {"", bm}};
  // Members 3 to 11 have lengths and contents of their own, so a member written under a
  // neighbour's number would be noticed. Going past 9 shows the base of the numbers.
  for (std::uint32_t i = 3; i <= 11; ++i) members.push_back({"", pattern(i * 3, i)});
  auto dat = write("clover.dat", test_support::repipack_archive(members, {.layout = 2}));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 1);
  const file_map out = outputs();
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out.at("00000001.wav"), riff);
  EXPECT_EQ(out.at("00000002.bmp"), bm);
  EXPECT_EQ(out.at("00000003.bin"), pattern(9, 3));
  // Numbers start at 1 and are eight hexadecimal digits: the tenth member is 0000000a, not
  // 00000010.
  EXPECT_EQ(out.at("0000000a.bin"), pattern(30, 10));
  EXPECT_EQ(out.at("0000000b.bin"), pattern(33, 11));
}

TEST_F(archive_test, repipack_ciphers_modes_and_lz_members) {
  // Over 64 KB and of odd length: the running key crosses refills, and the last bytes
  // stay as stored.
  constexpr std::size_t big = 2 * 65536 + 4099;
  // 135,171 bytes is 33,792 words of four bytes and three bytes over, and those three are the ones
  // left as stored.
  for (std::uint32_t cipher : {1u, 2u}) {
    for (std::uint32_t mode : {1u, 2u}) {
      SCOPED_TRACE("cipher " + std::to_string(cipher) + ", mode " + std::to_string(mode));
      // The folder is emptied for each round, or files from the round before could stand in for
      // ones that this round failed to write.
      std::filesystem::remove_all(out_);
      std::filesystem::create_directories(out_);
      const bytes compressible = test_support::mixed_bytes(big, cipher * 10 + mode);
      // Large and tiny, stored and LZ, and an empty member, so that one key setup is used on
      // lengths with different remainders. The noise hardly repeats, which makes LZ work mostly
      // with literals.
      const std::vector<pack_member> members = {
          {"raw.bin", pattern(big, 1), false, mode},
          {"lz\\packed.bin", compressible, true, mode},
          {"lz\\noise.bin", pattern(big - 2, 2), true, mode},
          {cp932("表.txt"), pattern(5, 3), true, mode},
          {"empty", {}, false, mode},
      };
      auto dat =
          write("clover.dat", test_support::repipack_archive(members, {.cipher = cipher, .key_block_length = 20}));
      EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 1);
      EXPECT_EQ(outputs(), (file_map{{"raw.bin", pattern(big, 1)},
                                     {"lz/packed.bin", compressible},
                                     {"lz/noise.bin", pattern(big - 2, 2)},
                                     {"表.txt", pattern(5, 3)},
                                     {"empty", {}}}));
      EXPECT_TRUE(ui_.boxes.empty());
    }
  }
}

TEST_F(archive_test, repipack_listing_reports_methods_and_sizes) {
  const std::vector<pack_member> members = {{"a\\b.bin", pattern(10), false}, {"c.bin", pattern(300), true}};
  const bytes archive = test_support::repipack_archive(members, {.cipher = 2});
  qm::pack_stream stream;
  ASSERT_EQ(qm::open_pack_stream(archive, stream), qm::pack_ok);
  std::vector<qm::pack_listing_record> records;
  ASSERT_EQ(qm::list_pack_entries(stream, records), qm::pack_ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].method, "raw");
  // The listing keeps the name as stored, with its backslash; separators change only when files
  // are written.
  EXPECT_EQ(records[0].stored_name(), "a\\b.bin");
  EXPECT_EQ(records[0].unpacked_size, 10u);
  EXPECT_EQ(records[1].method, "lz77");
  EXPECT_EQ(records[1].unpacked_size, 300u);
  // The exact packed size is up to the test encoder, so it is only required to differ from the
  // unpacked one.
  EXPECT_NE(records[1].stored_size, 300u);
  // An entry of this layout takes 80 bytes, so the second lies one step after the first.
  EXPECT_EQ(records[1].entry_position, stream.layout.first + 80);
}

TEST_F(archive_test, repipack_unknown_data_mode_writes_no_file) {
  const std::vector<pack_member> members = {{"a.bin", pattern(10, 1)}, {"three.bin", pattern(10, 2), false, 3}};
  auto dat = write("clover.dat", test_support::repipack_archive(members));
  // One member that cannot be read makes the whole result 0, though the good member before it is
  // still written.
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 0);
  EXPECT_EQ(outputs(), (file_map{{"a.bin", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "QuillmarchTern");
  EXPECT_NE(ui_.boxes[0].text.find("three.bin"), std::string::npos);
}

TEST_F(archive_test, a_member_that_cannot_be_created_is_listed_and_leaves_nothing) {
  // "a" is a file by the time "a\b.txt" wants it as a folder.
  const std::vector<pack_member> members = {{"a", pattern(10, 1)}, {"a\\b.txt", pattern(10, 2), true}};
  auto dat = write("clover.dat", test_support::repipack_archive(members));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 0);
  EXPECT_EQ(outputs(), (file_map{{"a", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // The box gives the name as the archive stores it, not the path on disk.
  EXPECT_NE(ui_.boxes[0].text.find("a\\b.txt"), std::string::npos);
}

TEST_F(archive_test, a_member_whose_write_fails_is_listed_in_its_place) {
  // Written on the writing thread, a failed member is still listed where a single loop
  // would list it: before the failures of the members after it.
  struct row {
    const char* what;
    bool lz;
  };
  // Stored and LZ members are written by different code, so both have to handle a failed write.
  for (const row& r : {row{"stored", false}, row{"LZ", true}}) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // large.bin is 3 << 19 = 1,572,864 bytes, over the limit of 1,048,576 set below. The member
    // after it fails for its name alone, which gives a second problem whose place in the list can
    // be compared.
    const std::vector<pack_member> members = {
        {"first.bin", pattern(1000, 1)},
        {"large.bin", test_support::mixed_bytes(3 << 19, 2), r.lz},
        {"..\\outside.bin", pattern(10, 3)},
        {"last.bin", pattern(1000, 4), r.lz},
    };
    // Written before the limit is set: with large.bin stored, the archive itself is larger than
    // the limit allows.
    auto dat = write("clover.dat", test_support::repipack_archive(members));
    int result = 0;
    {
      // The limit lives in its own block, so it covers the extraction and not the checks that
      // follow; this is why `result` is declared outside.
      test_support::file_size_limit limit(1 << 20);
      result = qm::extract_repipack_archive(ui_, dat, output());
    }
    EXPECT_EQ(result, 0);
    // No torn file, and no temporary left behind.
    EXPECT_EQ(outputs(), (file_map{{"first.bin", pattern(1000, 1)}, {"last.bin", pattern(1000, 4)}}));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    const std::string& text = ui_.boxes[0].text;
    const auto large = text.find("large.bin: 書き出せません（ディスクの空き容量が足りません）");
    const auto outside = text.find("outside.bin");
    ASSERT_NE(large, std::string::npos) << text;
    ASSERT_NE(outside, std::string::npos) << text;
    // The write failure must come first although it may become known later than the bad name,
    // which needs no writing to be found.
    EXPECT_LT(large, outside) << text;
    ui_.boxes.clear();
  }
}

TEST_F(archive_test, members_written_on_threads_come_out_as_from_one_loop) {
  // Enough members between the cases for several to be on their way at once.
  std::vector<pack_member> members;
  std::uint32_t seed = 100;
  // `seed` carries on from call to call, so no two fillers share a name or a size. Even seeds are
  // packed and odd ones stored; the first is 3000 + 100 * 37 = 6,700 bytes.
  const auto fillers = [&](int n) {
    for (int i = 0; i < n; ++i, ++seed)
      members.push_back(
          {"f\\" + std::to_string(seed) + ".bin", test_support::mixed_bytes(3000 + seed * 37, seed), seed % 2 == 0});
  };
  fillers(6);
  // These two pairs clash in opposite ways, a file where a folder is wanted and then a folder
  // where a file is wanted. Both depend on the earlier member being in place before the later one
  // is tried.
  members.push_back({"a", pattern(10, 1)});
  members.push_back({"a\\b.txt", pattern(10, 2)});  // "a" is a file by then
  fillers(6);
  members.push_back({"x\\y.bin", pattern(10, 3)});
  members.push_back({"x", pattern(10, 4), true});  // "x" is a folder by then
  fillers(6);
  // The two names come back further down with other sizes, once packed and once stored, while the
  // first copies may still be on their way to disk.
  members.push_back({"twice.bin", pattern(700, 5)});
  members.push_back({"once.bin", pattern(300, 9)});
  fillers(3);
  members.push_back({"twice.bin", pattern(900, 6), true});  // the later one stays
  members.push_back({"once.bin", pattern(400, 10)});        // and so does this one
  members.push_back({"..\\z.bin", pattern(10, 7)});
  members.push_back({"mode3.bin", pattern(10, 8), false, 3});
  fillers(6);
  auto dat = write("clover.dat", test_support::repipack_archive(members));

  file_map expected{{"a", pattern(10, 1)},
                    {"x/y.bin", pattern(10, 3)},
                    {"twice.bin", pattern(900, 6)},
                    {"once.bin", pattern(400, 10)}};
  // The fillers are taken from the member list itself, with the folder's backslash turned into the
  // slash that outputs() gives.
  for (const auto& m : members)
    if (m.name.starts_with("f\\")) expected["f/" + m.name.substr(2)] = m.bytes;
  std::vector<std::string> one_loop;
  // 0 has to stay first: that round fills `one_loop`, which the rounds with threads are compared
  // with.
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    qm::pack_stream stream;
    ASSERT_EQ(qm::open_pack_stream(dat, stream), qm::pack_ok);
    qm::member_output out(out_, stream.size());
    {
      qm::pack_members_behind behind(threads);
      stream.behind = &behind;
      for (std::uint64_t i = 0; i < stream.layout.count; ++i)
        qm::extract_pack_entry(stream, stream.layout.first + i * stream.layout.step, out);
      // Comes after the last entry and before the problems, the changes and the folder are looked
      // at.
      behind.settle(out);
      // `behind` ends with this block while `stream` lives on, so the pointer is cleared rather
      // than left dangling.
      stream.behind = nullptr;
    }
    EXPECT_EQ(outputs(), expected);
    // Two path clashes, one name that leaves the folder and one unknown mode. Replaced duplicates
    // do not count as problems; they are listed under changes.
    ASSERT_EQ(out.problems().size(), 4u);
    EXPECT_EQ(out.problems()[0], "a\\b.txt: 書き出せません（フォルダではないものがパスの途中にあります）");
    EXPECT_EQ(out.problems()[1], "x: 書き出せません（フォルダです）");
    EXPECT_TRUE(out.problems()[2].starts_with("..\\z.bin")) << out.problems()[2];
    EXPECT_EQ(out.problems()[3], "mode3.bin: 対応していないデータ形式です（3）");
    // The members replaced by later ones of their names, in the order they were replaced.
    EXPECT_EQ(out.changes(), (std::vector<std::string>{"twice.bin: 同じ名前の後のメンバーで置き換えました",
                                                       "once.bin: 同じ名前の後のメンバーで置き換えました"}));
    if (threads == 0)
      one_loop = out.problems();
    else
      EXPECT_EQ(out.problems(), one_loop);
    // The boxes are not compared here, only cleared so that they do not pile up over the rounds.
    out.report(ui_, "QuillmarchTern");
    ui_.boxes.clear();
  }
}

TEST_F(archive_test, repipack_not_an_archive_is_quiet) {
  auto dat = write("clover.dat", pattern(4000));
  // A file of some other kind and a missing one both give 0 without a box, so the caller alone
  // decides whether to tell the user.
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dat, output()), 0);
  EXPECT_EQ(qm::extract_repipack_archive(ui_, dir_ / "missing.dat", output()), 0);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(outputs().empty());
}

// ---- LostPassage --------------------------------------------------------------------

TEST_F(archive_test, lostpassage_members_out_as_named) {
  const bytes text = test_support::mixed_bytes(70001, 4);
  // Both separators appear, since either one makes folders. The second byte of 表 in CP932 is 0x5C,
  // the backslash, so a split byte by byte would cut the last name in the wrong places.
  const std::vector<lostpassage_member> members = {
      {"top.wav", pattern(1000, 1), 0},
      {"bgm\\sub\\x.ogg", text, 1},
      {"cg/ev/01.bmp", pattern(65537, 2), 0},
      {cp932("表示\\表.txt"), pattern(9, 3), 1},
  };
  // The members must come out the same for both values, so their positions have to be worked out
  // from what the archive says and not from where its table ends.
  for (std::uint32_t base_before : {0u, 300u}) {
    SCOPED_TRACE(base_before);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    auto ac = write("data.ac4", test_support::lostpassage_archive(members, {.base_before_data = base_before}));
    EXPECT_EQ(qm::extract_lostpassage_sound_archive(ui_, ac, output()), 1);
    EXPECT_EQ(outputs(), (file_map{{"top.wav", pattern(1000, 1)},
                                   {"bgm/sub/x.ogg", text},
                                   {"cg/ev/01.bmp", pattern(65537, 2)},
                                   {"表示/表.txt", pattern(9, 3)}}));
    EXPECT_TRUE(ui_.boxes.empty());
  }
}

TEST_F(archive_test, lostpassage_unknown_method_writes_no_file) {
  const std::vector<lostpassage_member> members = {{"a.bin", pattern(10, 1), 0}, {"b.bin", pattern(10, 2), 2}};
  auto ac = write("data.ac1", test_support::lostpassage_archive(members));
  // Goes through the image worker, while the test above uses the sound worker, so both entry
  // points are run on the same format.
  EXPECT_EQ(qm::extract_lostpassage_image_archive(ui_, ac, output()), 0);
  EXPECT_EQ(outputs(), (file_map{{"a.bin", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("b.bin"), std::string::npos);
}

TEST(lostpassage_reader, entries_listed_with_path_name_and_date) {
  const std::vector<lostpassage_member> members = {{"voice\\a01.wav", pattern(4, 1), 0, "2000/03/01 00:00:00"},
                                                   {"b.bmp", pattern(4, 2), 1, "1970/01/01 09:00:00"},
                                                   {"c", pattern(4, 2), 7, "2004/05/06 07:08:09"}};
  const bytes archive = test_support::lostpassage_archive(members);
  qm::pack_stream stream;
  ASSERT_EQ(qm::open_lostpassage_archive(archive, stream), qm::pack_ok);
  ASSERT_EQ(stream.layout.count, 3u);
  const char* methods[] = {"raw", "lz77", "unknown"};
  for (std::size_t i = 0; i < 3; ++i) {
    qm::pack_listing_record r;
    // 99 is not the method of any member, so a reader that leaves the value unset fails the
    // comparison.
    std::uint32_t method = 99;
    std::uint64_t position = 0;
    // Entries follow a 12-byte head and take 100 bytes each, so they lie at 12, 112 and 212. An
    // unknown method still reads as pack_ok; it is extraction that turns it down.
    ASSERT_EQ(qm::read_lostpassage_entry(&method, &position, stream, r, 12 + 100 * i), qm::pack_ok);
    EXPECT_EQ(r.method, methods[i]);
    EXPECT_EQ(method, members[i].method);
    EXPECT_LT(position, archive.size());
  }
  qm::pack_listing_record r;
  // Both output pointers may be null when the caller wants the record alone.
  ASSERT_EQ(qm::read_lostpassage_entry(nullptr, nullptr, stream, r, 12), qm::pack_ok);
  // The path keeps its last separator, so path and name joined give the stored name again.
  EXPECT_EQ(r.path, "voice\\");
  EXPECT_EQ(r.name, "a01.wav");
  EXPECT_EQ(r.date, 951'836'400);
}

// ---- Pack layer -------------------------------------------------------------------

struct member_result {
  // The bytes are kept on failure too, so a test can check how much was written before the input
  // ran out.
  qm::pack_status status;
  bytes out;
};

// Decodes `stream_bytes` as one LZ member through a memory stream and sink.
member_result decode_member(const bytes& stream_bytes, std::uint64_t stored, std::uint64_t unpacked) {
  // `stored` is passed apart from the bytes, so that a test can claim less input than the stream
  // really holds. The sink writes into r.out and has to be opened on it before decoding starts.
  qm::pack_stream stream;
  stream.data = stream_bytes;
  qm::pack_sink sink;
  member_result r;
  qm::open_pack_sink(r.out, sink);
  r.status = qm::decode_lz77_member(stream, sink, stored, unpacked);
  return r;
}

// The reference answer from the toolkit's own decoder. A failure gives no bytes, so a caller must
// rule out an empty result before taking a match as agreement.
bytes classic(const bytes& stream_bytes, std::size_t length) {
  bytes out;
  if (qm::decode_lzss(stream_bytes, out, length, true) != qm::lzss_ok) out.clear();
  return out;
}

// Data that repeats at a distance of 4,000 bytes, so that matches cross the window's wrap.
bytes repeating(std::size_t n) {
  // 4,000 is just under the window of 4,096 bytes, so the repeats can still be reached. The result
  // is never shorter than 4,000 bytes, whatever n is.
  bytes d = test_support::pattern_bytes(4000, 7, 99);
  while (d.size() < n) d.push_back(d[d.size() - 4000]);
  return d;
}

TEST(pack_lz, members_decode_as_the_classic_decoder_does) {
  struct lz_case {
    const char* label;
    bytes stream;
    std::uint64_t unpacked;
    bytes expected;
  };
  test_support::lzss_token_writer distance_1, clipped, zeros;
  // Ring position 0xFEE is the re-based window's first byte (0xFEE + 18 wraps to 0).
  distance_1.literal('x');
  // The match starts on the single 'x' and reads bytes that it has just written itself: 1 + 18 =
  // 19 bytes of 'x'. Copying the 18 bytes as one block would go wrong.
  distance_1.reference(0xFEE, 18);
  for (char c : std::string("abc")) clipped.literal(static_cast<std::uint8_t>(c));
  // Three literals and a match of 18 could give 21 bytes, but the member is 10 long, so the match
  // stops after seven.
  clipped.reference(0xFEE, 18);
  // Nothing has been written yet, so the match reads the window as it was at the start, which must
  // be zeros.
  zeros.reference(0xFEE, 3);
  const bytes wrap = repeating(9000);
  const lz_case cases[] = {
      {"distance 1", distance_1.bytes(), 19, bytes(19, 'x')},
      {"match clipped at the unpacked size", clipped.bytes(), 10, {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a'}},
      {"a start reference reads zeros", zeros.bytes(), 3, bytes(3, 0)},
      {"matches across the wrap after 4,096 bytes", test_support::pack_lz_encode(wrap), wrap.size(), wrap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const member_result r = decode_member(c.stream, c.stream.size(), c.unpacked);
    EXPECT_EQ(r.status, qm::pack_ok);
    EXPECT_EQ(r.out, c.expected);
    // Checked against the expected bytes as well as the classic decoder, so an error that both
    // decoders share would still show.
    EXPECT_EQ(r.out, classic(c.stream, c.unpacked));
  }
}

TEST(pack_lz, any_stream_decodes_as_the_classic_decoder_does) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const bytes stream = test_support::pattern_bytes(300 + seed * 37, seed, 7);
    // More is asked for than the stream has bytes, 453 from 337 for seed 1, so matches have to
    // supply part of it.
    const std::size_t n = 400 + seed * 53;
    const member_result r = decode_member(stream, stream.size(), n);
    const bytes expected = classic(stream, n);
    // Without this, a failure of the classic decoder would look like an expected result of no
    // bytes.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.status, qm::pack_ok) << seed;
    EXPECT_EQ(r.out, expected) << seed;
  }
}

TEST(pack_lz, input_used_up_before_the_unpacked_size_stops_with_6) {
  struct short_case {
    const char* label;
    bytes stream;
    std::uint64_t stored;
    std::uint64_t unpacked;
    std::size_t expected_out;
  };
  test_support::lzss_token_writer four;
  for (char c : std::string("abcd")) four.literal(static_cast<std::uint8_t>(c));
  const bytes ten = test_support::pattern_bytes(10, 3, 5);
  // Four literals take five bytes, a flag byte and the letters. With a stored size of 3 the
  // decoder gets the flags and two letters, so two bytes come out although the stream goes on. An
  // expected_out of 0 means that the exact length is not checked.
  const short_case cases[] = {
      {"literals then the end", four.bytes(), four.bytes().size(), 1000, 4},
      {"stored size smaller than the stream", four.bytes(), 3, 1000, 2},
      {"4 GB from 10 bytes", ten, ten.size(), 0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const member_result r = decode_member(c.stream, c.stored, c.unpacked);
    EXPECT_EQ(r.status, qm::pack_io_error);
    // Holds for the random bytes too: a claimed size of 4 GB must not make the output larger than
    // ten bytes can unpack to.
    EXPECT_LE(r.out.size(), qm::lzss_max_output(c.stored));
    if (c.expected_out) {
      EXPECT_EQ(r.out.size(), c.expected_out);
    }
  }
}

TEST(pack_stored, sizes_zero_and_past_the_end) {
  const bytes data = test_support::pattern_bytes(100, 1, 2);
  struct stored_case {
    std::uint64_t from, size;
    qm::pack_status status;
    std::size_t out;
  };
  // From 10 there are 90 bytes left, so asking for 200 copies those 90 and then reports the error.
  // Position 100 is the very end: seeking there works, but five bytes cannot be read.
  const stored_case cases[] = {{0, 0, qm::pack_ok, 0},
                               {10, 90, qm::pack_ok, 90},
                               {10, 200, qm::pack_io_error, 90},
                               {100, 5, qm::pack_io_error, 0}};
  for (const auto& c : cases) {
    qm::pack_stream stream;
    stream.data = data;
    ASSERT_TRUE(qm::seek_pack_stream(stream, c.from));
    bytes out;
    qm::pack_sink sink;
    qm::open_pack_sink(out, sink);
    sink.data_mode = 1;
    EXPECT_EQ(qm::copy_stored_member(stream, sink, c.size), c.status) << c.from << "+" << c.size;
    EXPECT_EQ(out, bytes(data.begin() + c.from, data.begin() + c.from + c.out));
  }
}

TEST(pack_names, path_part_ends_after_the_last_separator) {
  struct name_case {
    std::string name;
    std::size_t start;
  };
  // Slash, colon and backslash all end the path part, so "a/b:c\\d" gives 6, just after the last
  // of them. A name that ends in a separator gives its own length, which leaves the name empty.
  // The lead byte at the very end has no partner, and the search must not look for one past the
  // string.
  const name_case cases[] = {
      {"abc.txt", 0},      {"se\\a.pcm", 3},
      {"a/b:c\\d", 6},     {"\x95\x5C.txt", 0},  // 表: its trail byte is no separator
      {"cg\\\x95\x5C", 3}, {"ab\\\x95", 3},      // a lead byte at the very end
      {"x\\", 2},          {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::find_name_start(c.name), c.start) << c.name;
}

TEST(lostpassage_dates, japan_time_to_seconds_since_1970) {
  struct date_case {
    const char* text;
    std::int64_t seconds;
  };
  // Entry times are nine hours ahead of UTC, so 09:00 on the first day of 1970 is 0. From 29
  // February 2000 at 09:00 to 1 March at 00:00 is 15 hours, 54,000 seconds, which is the
  // difference between the two values and shows that the leap day counts.
  const date_case cases[] = {
      {"1970/01/01 09:00:00", 0},
      {"2000/03/01 00:00:00", 951'836'400},
      {"2000/02/29 09:00:00", 951'782'400},
      {"2004/13/01 00:00:00", 0},              // month 13
      {"2004/00/01 00:00:00", 0},              // month 0
      {"1960/01/01 09:00:01", 1},              // years before 1970 count as 1970
      {"2038/01/19 12:14:08", 2'147'483'648},  // past 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(qm::parse_entry_date(c.text), c.seconds) << c.text;
  // Leading zeros do not make the number octal, which would give 34. Dates depend on this for
  // months and days such as "08".
  EXPECT_EQ(qm::parse_decimal("0042"), 42);
  // Years divisible by 100 are leap years only when 400 divides them too, which parts 2000 from
  // 1900 and 2100.
  const std::pair<int, bool> leaps[] = {{1900, false}, {2000, true}, {2004, true}, {2100, false}, {2001, false}};
  for (auto [year, leap] : leaps) EXPECT_EQ(qm::is_leap_year(year), leap) << year;
}

}  // namespace
}  // namespace plain_archive_test
