// Checks and runs of the converter's command rows shared by the families'
// tests: the rows of the file extractors, and a command run in this process
// as a user picks its input and output. Header-only: it needs the app's
// command table, which the support library does not link.
#pragma once

#include "converter/app/command_table.h"
#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Ids whose rows take one file through `filter` and extract into a picked folder.
struct extractor_rows {
  std::vector<int> ids;
  std::string_view filter;
  std::size_t notices = 0;  // boxes before the picks
};

inline void expect_extractor_rows(const std::vector<extractor_rows>& cases) {
  const auto& table = qm::standard_command_table();
  for (const auto& c : cases)
    for (int id : c.ids) {
      SCOPED_TRACE(id);
      const qm::command_row* row = table.find(id);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->notices.size(), c.notices);
      EXPECT_EQ(row->input, qm::input_kind::file);
      EXPECT_EQ(row->filter, c.filter);
      EXPECT_EQ(row->output, qm::output_kind::folder);
      EXPECT_EQ(row->output_title, "展開後の保存先を指定");
      EXPECT_TRUE(row->append_separator);
    }
}

// Runs command `id` with `input` and `output` queued as the user's picks (an empty path queues none).
inline qm::command_result run_with_picks(platform::headless_ui& ui, int id, const std::filesystem::path& input,
                                         const std::filesystem::path& output) {
  if (!input.empty()) ui.input_picks = {input.string()};
  if (!output.empty()) ui.output_picks = {output.string()};
  return qm::run_command(id, ui);
}

}  // namespace test_support
