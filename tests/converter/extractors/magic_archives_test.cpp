// The readers of the archives with magic signatures and the YKC001 title rule.
#include "converter/extractors/magic_archives.h"

#include "plain_archive_fixture.h"
#include "platform/text.h"
#include "tests/support/converter/magic_archive_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace plain_archive_test {
namespace {

using namespace std::string_view_literals;
using test_support::archive_entry;
using test_support::byte_writer;

// Hands generated archives to the index readers in memory and checks the names, sizes and byte
// ranges they return, without writing files. A member's range runs from start up to, but not
// including, end. The refusal checks mostly alter a copy of a valid archive in one place, so the
// exception type can be tied to one cause: wrong_magic for the signature, format_error for
// positions, counts or lengths that do not fit. The last test covers the rule that turns YKC
// member names into titles.
TEST(ppac_reader, entries_to_the_end_of_the_index) {
  const auto pair = test_support::ppac_archive({{"a.ogg", pattern(5)}, {"0123456789", pattern(3)}}, "ppac-hed");
  auto members = qm::read_ppac_index(qm::byte_reader(pair.hed));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "a.ogg");
  EXPECT_EQ(members[1].name, "0123456789");  // fills its field
  // Data begins after 16 bytes and members follow one another: 5 bytes give 16 to 21, the next 3
  // end at 24.
  EXPECT_EQ(members[0].start, 16u);
  EXPECT_EQ(members[1].start, 21u);
  EXPECT_EQ(members[1].end, 24u);
  // 16 + 32 n bytes give n members; a partial entry after them is none.
  for (std::size_t extra : {1u, 31u}) {
    bytes hed = pair.hed;
    hed.resize(hed.size() + extra, 0x41);
    EXPECT_EQ(qm::read_ppac_index(qm::byte_reader(hed)).size(), 2u) << extra;
  }
  // The data file is refused as an index, so mixing up the two halves of a pair is noticed.
  EXPECT_THROW(qm::read_ppac_index(qm::byte_reader(pair.pac)), qm::wrong_magic);
  EXPECT_TRUE(qm::has_magic_nocase(qm::byte_reader(pair.pac), "ppac-pac"));
}

TEST(morapk_reader, sizes_and_refusals) {
  // The third value is the unpacked size. The reader reports it apart from the stored range, so
  // the second member has 6 stored bytes but 9 unpacked.
  const auto pack = test_support::morapk_pack({{"a\\b.txt", pattern(6), 6}, {"c.bin", pattern(6), 9}});
  const auto members = qm::read_morapk_index(qm::byte_reader(pack));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].stored.name, "a\\b.txt");
  EXPECT_EQ(members[0].unpacked, 6u);
  EXPECT_EQ(members[1].unpacked, 9u);
  EXPECT_EQ(members[1].stored.end - members[1].stored.start, 6u);
  // 300 bytes follow the count. Two entries of 268 need 536, hence format_error. 15,001 would not
  // fit either but throws too_many_members, so the limit on the count is tested before the length.
  auto with_count = [](std::uint32_t n) { return byte_writer().text("morapkDx").le32(n).fill(300).take(); };
  EXPECT_THROW(qm::read_morapk_index(qm::byte_reader(with_count(2))), qm::format_error);
  EXPECT_THROW(qm::read_morapk_index(qm::byte_reader(with_count(15'001))), qm::too_many_members);
  // The magic is compared with case here: a capital X is enough for a refusal, even with a count
  // of 0.
  EXPECT_THROW(qm::read_morapk_index(qm::byte_reader(byte_writer().text("morapkDX").le32(0).take())), qm::wrong_magic);
}

TEST(cherrysoft_reader, magic_count_and_chained_ranges) {
  struct magic_case {
    std::string_view head, family;
    qm::cherrysoft_magic want;
  };
  // A head that holds the family's letters but is not the exact magic is unsupported, even with
  // them out of place as in "xMYK0". Without them, or cut short, it is invalid.
  const magic_case magics[] = {
      {"MYK00", "MYK", qm::cherrysoft_magic::ok},          {"MYK01", "MYK", qm::cherrysoft_magic::unsupported},
      {"xMYK0", "MYK", qm::cherrysoft_magic::unsupported}, {"ABCDE", "MYK", qm::cherrysoft_magic::invalid},
      {"MY", "MYK", qm::cherrysoft_magic::invalid},        {"CHE00", "CHE", qm::cherrysoft_magic::ok},
      {"MYK00", "CHE", qm::cherrysoft_magic::invalid},
  };
  for (const auto& c : magics)
    EXPECT_EQ(qm::check_cherrysoft_magic(qm::byte_reader(test_support::bytes_of(c.head)), c.family), c.want)
        << c.head << " " << c.family;

  std::vector<archive_entry> many;
  // Lengths go from 0 to 6, so every seventh member, the first included, is empty and ends where
  // it starts.
  for (int i = 0; i < 200; ++i) many.push_back({"f" + std::to_string(i), pattern(i % 7, i)});
  const auto archive = test_support::cherrysoft_archive("MYK00", many);
  // 200 is 0xC8; the count takes two bytes, low byte first.
  EXPECT_EQ(archive[8], 0xC8);
  EXPECT_EQ(archive[9], 0x00);
  const auto members = qm::read_cherrysoft_index(qm::byte_reader(archive));
  ASSERT_EQ(members.size(), 200u);
  EXPECT_EQ(members[0].start, 16u);
  // Each member has to start exactly where the one before ends, without gaps and also across empty
  // ones.
  for (std::size_t i = 1; i < members.size(); ++i) EXPECT_EQ(members[i].start, members[i - 1].end);

  bytes past = archive;
  past[10] = 0xF0;  // P past the end
  EXPECT_THROW(qm::read_cherrysoft_index(qm::byte_reader(past)), qm::format_error);
}

TEST(ykc_reader, names_ranges_and_refusals) {
  const auto archive = test_support::ykc_archive({{"BGM\\m10.ogg", pattern(4)}, {"se\\a.ogg", pattern(2)}});
  const auto members = qm::read_ykc_index(qm::byte_reader(archive));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "BGM\\m10.ogg");
  EXPECT_EQ(members[1].name, "se\\a.ogg");
  // A 24-byte header, then 4 and 2 bytes of data, which puts the second member's end at 30.
  EXPECT_EQ(members[0].start, 24u);
  EXPECT_EQ(members[1].end, 30u);

  bytes partial = archive;
  // 19 bytes are one short of a whole 20-byte entry, so they add no member and cause no refusal.
  partial.resize(partial.size() + 19, 0xEE);
  EXPECT_EQ(qm::read_ykc_index(qm::byte_reader(partial)).size(), 2u);

  bytes p_past = archive;
  p_past[16] = 0xFF;
  p_past[17] = 0xFF;
  EXPECT_THROW(qm::read_ykc_index(qm::byte_reader(p_past)), qm::format_error);

  bytes name_past = archive;
  // Two entries of 20 bytes close the file, so the index starts 40 before its end. An entry's name
  // length follows its 4-byte name position; 0xFF makes the name longer than the whole archive.
  const std::size_t index = archive.size() - 40;
  name_past[index + 4] = 0xFF;  // name length
  EXPECT_THROW(qm::read_ykc_index(qm::byte_reader(name_past)), qm::format_error);

  bytes magic = archive;
  magic[6] = '!';
  EXPECT_THROW(qm::read_ykc_index(qm::byte_reader(magic)), qm::wrong_magic);
}

TEST(ykc_titles, patterns_on_the_member_name) {
  struct title_case {
    std::string_view name;
    bool wave;
    std::string_view want;
  };
  // The folder stays and the flag picks .wav or .ogg. m1 and m10 have different titles, so
  // matching by prefix would not do. An empty result means no title, as for m15 or for a name that
  // already ends in .wav.
  const title_case cases[] = {
      {"BGM\\m10.ogg", true, "BGM\\君しか見えない.wav"},
      {"BGM\\m10.ogg", false, "BGM\\君しか見えない.ogg"},
      {"BGM\\m1.ogg", false, "BGM\\素晴らしき学園生活.ogg"},
      {"BGM\\op.ogg", true, "BGM\\恋人大作戦.wav"},
      {"BGM\\m14.ogg", true, "BGM\\一歩、また一歩.wav"},
      {"BGM\\m15.ogg", true, ""},
      {"BGM\\m1.wav", true, ""},
  };
  for (const auto& c : cases) {
    const std::string got = qm::ykc_titled_name(c.name, c.wave);
    // The titled name comes back in cp932 and is converted before it is compared with the UTF-8
    // text of the table.
    EXPECT_EQ(platform::cp932_to_utf8(got), c.want) << c.name;
  }
}

}  // namespace
}  // namespace plain_archive_test
