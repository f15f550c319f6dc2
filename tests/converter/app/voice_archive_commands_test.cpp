// The rows of the CAPF voice command and of the NekoNeko commands: filters and
// pick titles as the system gives them.
#include <gtest/gtest.h>

#include <string_view>

#include "converter/app/command_table.h"

namespace {

using namespace std::string_view_literals;

TEST(voice_archive_commands, rows) {
  struct row_case {
    int id;
    std::string_view filter;
  };
  const row_case cases[] = {
      {219, "BasiL DataArchive\0*.pac\0\0"sv},       {40045, "NekoNeko soft Archive\0*.sar\0\0"sv},
      {40046, "NekoNeko soft Archive\0*.sar\0\0"sv}, {40047, "NekoNeko soft Archive\0*.sar\0\0"sv},
      {40226, "NekoNeko soft Archive\0*.sar\0\0"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const qm::command_row* row = qm::standard_command_table().find(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->input, qm::input_kind::file);
    EXPECT_EQ(row->filter, c.filter);
    EXPECT_EQ(row->output, qm::output_kind::folder);
    EXPECT_EQ(row->output_title, "展開後の保存先を指定");
    EXPECT_TRUE(row->notices.empty());
  }
  EXPECT_EQ(qm::standard_command_table().find(219)->filter.size(), 25u);
  EXPECT_EQ(qm::standard_command_table().find(40045)->filter.size(), 29u);
}

}  // namespace
