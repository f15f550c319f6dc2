// The LIBIDO worker and reader on generated archives: these members in, these
// files out.
#include "converter/extractors/libido_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/vorbis_fixture.h"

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

}  // namespace
}  // namespace plain_archive_test
