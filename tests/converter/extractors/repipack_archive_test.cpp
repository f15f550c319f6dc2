// The RepiPack reader and worker on generated archives: these members in,
// these files out, in every layout, cipher and data mode; the layout probe's
// table; failures listed in their place.
#include "converter/extractors/repipack_archive.h"

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/pack_archive_writers.h"
#include "tests/support/shared/file_size_limit.h"
#include "tests/support/shared/mixed_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::pack_member;
using test_support::repipack_options;

// The layout an archive's bytes are recognised as: its cipher type, or -1 when none.
int probed_cipher(const bytes& archive) {
  qm::pack_stream stream;
  // Every refusal collapses to -1, so the probe tests tell an archive that is not recognised from
  // one recognised with the wrong cipher, but not why it was refused.
  if (qm::open_repipack_archive(archive, stream) != qm::pack_ok) return -1;
  return static_cast<int>(stream.layout.cipher);
}

// ---- Probe --------------------------------------------------------------------------

TEST(pack_probe, layouts_recognised_and_refused) {
  const std::vector<pack_member> one = {{"a.bin", pattern(10)}};
  auto layout_3 = [&](repipack_options o) { return test_support::repipack_archive(one, o); };
  // Puts the suffix's dot at a chosen byte by padding the name with `at - 4` letters. The field is
  // 48 bytes, bytes 4 to 51. With the dot at 47 the name takes 47 bytes and leaves one over; at 48
  // it takes all 48, and that archive is refused.
  auto plain_with_pcm_dot_at = [](std::size_t at) {
    // The name field starts at byte 4.
    std::string name(at - 4, 'n');
    name += ".PcM";
    return test_support::repipack_archive({{name, pattern(10)}}, {.layout = 1});
  };
  struct probe_case {
    const char* label;
    bytes archive;
    // The expected value also tells which layout matched: 0 for layout 1, 3 for layout 2, the
    // archive's own cipher number (1 or 2) for layout 3, and -1 for a refusal.
    int cipher;
  };
  // The refused cases come in pairs with accepted neighbours, so each limit is pinned from both
  // sides: key block lengths 4 and 128 pass while 3 and 129 fail, and the suffix passes in any
  // letter case but not with a comma for its dot.
  bytes short_file = layout_3({});
  short_file.resize(147);
  bytes version_3 = layout_3({});
  version_3[8] = 3;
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
  // Read as a plain archive this is a count of 1, a name field from byte 4 and, after six 4-byte
  // words, a ".pcm" whose dot falls on byte 24.
  w.le32(1).le32(12).le32(0x100).le32(0).le32(0).le32(0x0000'1000).text(".pcm");
  // Pads up to byte 52, where the first entry's offset belongs. One plain entry ends at 4 + 52 =
  // 56, and 2048 is that end rounded up to a multiple of 2048.
  w.fill(52 - w.size()).le32(2048).fill(2100 - 56);
  bytes head = w.take();
  EXPECT_EQ(probed_cipher(head), 0);
  // Breaking only the dot makes the plain test fail and leaves the rest of the head alone. The
  // same bytes are then taken as cipher 3, which shows that the first result came from precedence
  // and not from the swapped test failing.
  head[24] = ',';
  EXPECT_EQ(probed_cipher(head), 3);
}

TEST(pack_probe, the_table_must_lie_in_the_file) {
  // The last plain entry needs its own 52 bytes only.
  bytes exact = test_support::repipack_archive({{"a.pcm", pattern(3)}}, {.layout = 1});
  qm::pack_stream stream;
  ASSERT_EQ(qm::open_repipack_archive(exact, stream), qm::pack_ok);
  EXPECT_EQ(stream.layout.count, 1u);
  // The table starts after the 4-byte count and holds one 52-byte entry: 4 + 1 * 52 = 56.
  EXPECT_EQ(stream.layout.first + stream.layout.count * stream.layout.step, 56u);
  // These layouts get the largest 32-bit count. The table's end has to be worked out in a wider
  // type, since a 32-bit product would wrap and could look small enough to fit.
  for (int layout : {2, 3}) {
    bytes big = test_support::repipack_archive({{"a.pcm", pattern(3)}}, {.layout = layout, .count = 0xFFFFFFFF});
    EXPECT_EQ(probed_cipher(big), -1) << layout;
  }
  // 1,000 plain entries whose first offset agrees with their count, in a file of 2 KB.
  bytes plain = exact;
  // Only the low two bytes of each field need changing, because the count was 1 and the offset
  // 2048. 1,000 entries end at 4 + 1,000 * 52 = 52,004, which rounds up to 26 * 2048 = 53,248.
  // Count and offset therefore agree, and the file's length is what rules the table out.
  plain[0] = 1000 & 0xFF;
  plain[1] = 1000 >> 8;
  plain[52] = 0;
  plain[53] = 53248 >> 8;
  EXPECT_EQ(probed_cipher(plain), -1);
}

// ---- RepiPack members ---------------------------------------------------------------

TEST_F(archive_test, plain_layout_sizes_from_the_next_offset) {
  // The first name carries ".pcm" because the plain layout is recognised by it. The empty member
  // checks that a size of zero still yields a file, and the last one has no following entry to
  // take its size from.
  const std::vector<pack_member> members = {
      {"se\\a.pcm", pattern(100, 1)}, {"b.bin", {}}, {cp932("表.txt"), pattern(7, 2)}, {"c.txt", pattern(5000, 3)}};
  auto dat = write("clover.dat", test_support::repipack_archive(members, {.layout = 1}));
  // The worker returns 1 when every member came out. The tests below expect 0 both for an archive
  // with a failed member and for a file that is no archive.
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 1);
  EXPECT_EQ(
      outputs(),
      (file_map{{"se/a.pcm", pattern(100, 1)}, {"b.bin", {}}, {"表.txt", pattern(7, 2)}, {"c.txt", pattern(5000, 3)}}));
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(archive_test, swapped_layout_names_from_the_first_bytes) {
  // This layout's members have no stored names, so the file name is the member's number, counted
  // from 1, with an extension picked from its leading bytes.
  bytes riff = pattern(40, 1), bm = pattern(30, 2);
  std::copy_n("RIFF", 4, riff.begin());
  std::copy_n("BM", 2, bm.begin());  // no bitmap beyond its first two bytes
  std::vector<pack_member> members = {{"", riff}, {"", bm}};
  // Eleven members are needed to show that the number is hexadecimal: the tenth is written as
  // 0000000a, not 00000010.
  for (std::uint32_t i = 3; i <= 11; ++i) members.push_back({"", pattern(i * 3, i)});
  auto dat = write("clover.dat", test_support::repipack_archive(members, {.layout = 2}));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 1);
  const file_map out = outputs();
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out.at("00000001.wav"), riff);
  EXPECT_EQ(out.at("00000002.bmp"), bm);
  EXPECT_EQ(out.at("00000003.bin"), pattern(9, 3));
  EXPECT_EQ(out.at("0000000a.bin"), pattern(30, 10));
  EXPECT_EQ(out.at("0000000b.bin"), pattern(33, 11));
}

TEST_F(archive_test, repipack_ciphers_modes_and_lz_members) {
  // Over 64 KB and of odd length: the running key crosses refills, and the last bytes
  // stay as stored.
  constexpr std::size_t big = 2 * 65536 + 4099;
  for (std::uint32_t cipher : {1u, 2u}) {
    for (std::uint32_t mode : {1u, 2u}) {
      SCOPED_TRACE("cipher " + std::to_string(cipher) + ", mode " + std::to_string(mode));
      // The output folder is emptied for each combination; otherwise files from an earlier round
      // could stand in for ones this round failed to write.
      std::filesystem::remove_all(out_);
      std::filesystem::create_directories(out_);
      // The seed differs for each combination (11, 12, 21 and 22), so no two rounds expect the
      // same packed data.
      const bytes compressible = test_support::mixed_bytes(big, cipher * 10 + mode);
      const std::vector<pack_member> members = {
          {"raw.bin", pattern(big, 1), false, mode},
          {"lz\\packed.bin", compressible, true, mode},
          {"lz\\noise.bin", pattern(big - 2, 2), true, mode},
          {cp932("表.txt"), pattern(5, 3), true, mode},
          {"empty", {}, false, mode},
      };
      auto dat =
          write("clover.dat", test_support::repipack_archive(members, {.cipher = cipher, .key_block_length = 20}));
      EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 1);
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
  ASSERT_EQ(qm::open_repipack_archive(archive, stream), qm::pack_ok);
  std::vector<qm::pack_listing_record> records;
  ASSERT_EQ(qm::list_pack_entries(stream, records), qm::pack_ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].method, "raw");
  EXPECT_EQ(records[0].stored_name(), "a\\b.bin");
  EXPECT_EQ(records[0].unpacked_size, 10u);
  EXPECT_EQ(records[1].method, "lz77");
  EXPECT_EQ(records[1].unpacked_size, 300u);
  // The stored size is the compressed length, so it must differ from the 300 bytes the member
  // unpacks to.
  EXPECT_NE(records[1].stored_size, 300u);
  // The second record sits one 80-byte entry after the first.
  EXPECT_EQ(records[1].entry_position, stream.layout.first + 80);
}

TEST_F(archive_test, repipack_unknown_data_mode_writes_no_file) {
  // The other tests use data modes 1 and 2. Mode 3 on the second member must fail that member
  // alone, so a.bin is still expected.
  const std::vector<pack_member> members = {{"a.bin", pattern(10, 1)}, {"three.bin", pattern(10, 2), false, 3}};
  auto dat = write("clover.dat", test_support::repipack_archive(members));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 0);
  EXPECT_EQ(outputs(), (file_map{{"a.bin", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].caption, "QuillmarchTern");
  EXPECT_NE(ui_.boxes[0].text.find("three.bin"), std::string::npos);
}

TEST_F(archive_test, a_member_that_cannot_be_created_is_listed_and_leaves_nothing) {
  // "a" is a file by the time "a\b.txt" wants it as a folder.
  const std::vector<pack_member> members = {{"a", pattern(10, 1)}, {"a\\b.txt", pattern(10, 2), true}};
  auto dat = write("clover.dat", test_support::repipack_archive(members));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 0);
  EXPECT_EQ(outputs(), (file_map{{"a", pattern(10, 1)}}));
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find("a\\b.txt"), std::string::npos);
}

TEST_F(archive_test, a_member_whose_write_fails_is_listed_in_its_place) {
  // Written on the writing thread, a failed member is still listed where a single loop
  // would list it: before the failures of the members after it.
  struct row {
    const char* what;
    bool lz;
  };
  for (const row& r : {row{"stored", false}, row{"LZ", true}}) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    // large.bin is 3 * 2^19 = 1,572,864 bytes, over the 1,048,576-byte limit set below, while the
    // small members fit. The outside name fails without any writing, so its message could overtake
    // the one for large.bin if failures were listed as they happened.
    const std::vector<pack_member> members = {
        {"first.bin", pattern(1000, 1)},
        {"large.bin", test_support::mixed_bytes(3 << 19, 2), r.lz},
        {"..\\outside.bin", pattern(10, 3)},
        {"last.bin", pattern(1000, 4), r.lz},
    };
    // The archive is written before the limit applies, since with the stored member it is itself
    // larger than 1 MB.
    auto dat = write("clover.dat", test_support::repipack_archive(members));
    int result = 0;
    {
      // The limit lasts only for this block, so the checks that follow run without it.
      test_support::file_size_limit limit(1 << 20);
      result = qm::extract_repipack_archive(ui_, {.input = dat, .output = output()});
    }
    EXPECT_EQ(result, 0);
    // No torn file, and no temporary left behind.
    EXPECT_EQ(outputs(), (file_map{{"first.bin", pattern(1000, 1)}, {"last.bin", pattern(1000, 4)}}));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    const std::string& text = ui_.boxes[0].text;
    // The reason shown is the one for a full disk, and the box must give it together with the
    // member's name.
    const auto large = text.find("large.bin: 書き出せません（ディスクの空き容量が足りません）");
    const auto outside = text.find("outside.bin");
    ASSERT_NE(large, std::string::npos) << text;
    ASSERT_NE(outside, std::string::npos) << text;
    EXPECT_LT(large, outside) << text;
    // The fixture's boxes carry over between rounds, and the next round again expects exactly one.
    ui_.boxes.clear();
  }
}

TEST_F(archive_test, repipack_not_an_archive_is_quiet) {
  // Neither an unrecognised file nor a missing one is reported here: both return 0 with no box and
  // no output.
  auto dat = write("clover.dat", pattern(4000));
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dat, .output = output()}), 0);
  EXPECT_EQ(qm::extract_repipack_archive(ui_, {.input = dir_ / "missing.dat", .output = output()}), 0);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(outputs().empty());
}

}  // namespace
}  // namespace plain_archive_test
