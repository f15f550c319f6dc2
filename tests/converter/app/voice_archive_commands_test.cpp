// The rows of the CAPF voice command and of the NekoNeko commands: filters and
// pick titles as the system gives them.
#include "converter/app/command_table.h"
#include "tests/support/converter/command_rows.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(voice_archive_commands, rows) {
  test_support::expect_extractor_rows({
      {{219}, "BasiL DataArchive\0*.pac\0\0"sv},
      {{40045, 40046, 40047, 40226}, "NekoNeko soft Archive\0*.sar\0\0"sv},
  });
  EXPECT_EQ(qm::standard_command_table().find(219)->filter.size(), 25u);
  EXPECT_EQ(qm::standard_command_table().find(40045)->filter.size(), 29u);
}

}  // namespace
