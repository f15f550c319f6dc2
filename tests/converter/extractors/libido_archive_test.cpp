// The LIBIDO worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/libido_archive.h"

#include "converter/extractors/member_output.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"
#include "tests/support/shared/mixed_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

using test_support::archive_entry;

TEST_F(archive_test, libido_members_and_a_folder_it_creates) {
  auto bid = write("cg.bid", test_support::libido_bid({{"CG001.BMP", pattern(77, 1)}, {"CG002.BMP", pattern(12, 2)}}));
  // A folder that does not exist yet and lacks its final separator.
  const auto folder = out_ / "new";
  EXPECT_EQ(qm::extract_libido_cg_pack(ui_, {.input = bid, .output = folder}), 1);  // returns; the program goes on
  EXPECT_EQ(files_under(folder), (file_map{{"CG001.BMP", pattern(77, 1)}, {"CG002.BMP", pattern(12, 2)}}));
}

TEST_F(archive_test, members_copied_on_threads_come_out_as_from_one_loop) {
  // The members of an index (LIBIDO's and the other plain ones) over one blob, with
  // enough of them between the cases for several to be on their way at once.
  bytes blob;
  std::vector<qm::indexed_member> members;
  file_map expected;
  const auto add = [&](const std::string& name, const bytes& b) {
    members.push_back({name, blob.size(), blob.size() + b.size()});
    blob.insert(blob.end(), b.begin(), b.end());
  };
  std::uint32_t seed = 100;
  const auto fillers = [&](int n) {
    for (int i = 0; i < n; ++i, ++seed) {
      const bytes b = test_support::mixed_bytes(3000 + seed * 37, seed);
      add("f\\" + std::to_string(seed) + ".bin", b);
      expected["f/" + std::to_string(seed) + ".bin"] = b;
    }
  };
  fillers(6);
  add("a", pattern(10, 1));
  add("a\\b.txt", pattern(10, 2));  // "a" is a file by then
  fillers(6);
  add("x\\y.bin", pattern(10, 3));
  add("x", pattern(10, 4));  // "x" is a folder by then
  fillers(6);
  add("twice.bin", pattern(700, 5));
  add("once.bin", pattern(300, 9));
  fillers(3);
  add("twice.bin", pattern(900, 6));  // the later one stays
  add("once.bin", pattern(400, 10));  // and so does this one
  add("..\\z.bin", pattern(10, 7));
  members.push_back({"empty.bin", 5, 5});
  members.push_back({"backwards.bin", 9, 3});
  fillers(6);
  add("cut.bin", pattern(50, 11));
  members.back().end += 20;  // past the archive's end
  const auto dat = write("in.dat", blob);
  expected.insert({{"a", pattern(10, 1)},
                   {"x/y.bin", pattern(10, 3)},
                   {"twice.bin", pattern(900, 6)},
                   {"once.bin", pattern(400, 10)},
                   {"empty.bin", {}},
                   {"cut.bin", pattern(50, 11)}});

  std::vector<std::string> one_loop;
  std::vector<std::filesystem::path> one_loop_written;
  for (unsigned threads : {0u, 1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    qm::member_output out(out_, blob.size());
    const auto written = qm::copy_named_members(out, dat, members, qm::member_copier::new_file, threads);
    EXPECT_EQ(outputs(), expected);
    ASSERT_EQ(out.problems().size(), 5u);
    EXPECT_EQ(out.problems()[0], "a\\b.txt: 書き出せません（フォルダではないものがパスの途中にあります）");
    EXPECT_EQ(out.problems()[1], "x: 書き出せません（フォルダです）");
    EXPECT_TRUE(out.problems()[2].starts_with("..\\z.bin")) << out.problems()[2];
    EXPECT_EQ(out.problems()[3], "backwards.bin: 範囲が不正です");
    EXPECT_TRUE(out.problems()[4].starts_with("cut.bin: ")) << out.problems()[4];
    EXPECT_EQ(out.changes(), (std::vector<std::string>{"twice.bin: 同じ名前の後のメンバーで置き換えました",
                                                       "once.bin: 同じ名前の後のメンバーで置き換えました"}));
    if (threads == 0) {
      one_loop = out.problems();
      one_loop_written = written;
    } else {
      EXPECT_EQ(out.problems(), one_loop);
      EXPECT_EQ(written, one_loop_written);
    }
    out.report(ui_, "QuillmarchTern");
  }
}

}  // namespace
}  // namespace plain_archive_test
