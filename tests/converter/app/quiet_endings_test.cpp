// Every command, given an input that is not of its format (an empty file, a
// file of bytes no format starts with, a folder without such files): a run that
// ends without any box of its own beyond the row's notices has failed (exit 1)
// and names the input and why on standard error.
#include "converter/app/command_table.h"
#include "tests/converter/extractors/plain_archive_fixture.h"
#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/converter/command_rows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plain_archive_test {
namespace {

namespace fs = std::filesystem;

class quiet_endings : public archive_test {
 protected:
  struct outcome {
    qm::command_result result;
    std::size_t own_boxes;  // boxes beyond the row's notices
    std::string err;
  };
  outcome run(const qm::command_row& row, int id, const fs::path& input) {
    ui_ = platform::headless_ui{};
    ui_.always = platform::id_yes;  // every notice and question let through
    ::testing::internal::CaptureStderr();
    const auto r = test_support::run_with_picks(ui_, id, input, out_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::size_t notices = row.notices.size();
    return {r, ui_.boxes.size() > notices ? ui_.boxes.size() - notices : 0, err};
  }
};

TEST_F(quiet_endings, name_their_reason_on_standard_error) {
  const qm::command_table& table = qm::standard_command_table();
  const fs::path empty_file = write("empty.dat", {});
  const fs::path junk_file = write("junk.dat", test_support::quiet_bytes(4096));
  const fs::path empty_folder = dir_ / "nothing here";
  fs::create_directories(empty_folder);
  std::size_t quiet = 0;
  for (int id : table.ids()) {
    const qm::command_row& row = *table.find(id);
    if (!row.worker || row.input == qm::input_kind::none) continue;
    std::vector<fs::path> inputs;
    if (row.input == qm::input_kind::file)
      inputs = {empty_file, junk_file};
    else
      inputs = {empty_folder};
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(std::to_string(id) + " " + input.filename().string());
      fs::remove_all(out_);
      fs::create_directories(out_);
      const outcome o = run(row, id, input);
      if (o.result == qm::command_result::success || o.own_boxes != 0) continue;
      ++quiet;
      EXPECT_EQ(o.result, qm::command_result::ended);
      // The input named, with its reason, on one line of the converter's own.
      const std::string named = "quillmarch-tern: " + input.string();
      EXPECT_NE(o.err.find(named), std::string::npos) << o.err;
    }
  }
  // The sweep met quiet endings at all (an empty file is not of most formats).
  EXPECT_GT(quiet, 0u);
}

}  // namespace
}  // namespace plain_archive_test
