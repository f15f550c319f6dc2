#include "platform/wx/toolkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using platform::wx::fatal_assert_status;
using platform::wx::fatal_assert_variable;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Outside the window tests a toolkit assertion is told on standard error and
// the program goes on.
TEST(toolkit_assert, goes_on_after_writing_the_assertion) {
  ::unsetenv(fatal_assert_variable);
  platform::wx::install_assert_handler();
  testing::internal::CaptureStderr();
  bool went_on = false;
  // A message may quote a name from outside: it stays one line, its controls escaped.
  wxFAIL_MSG("a deliberate assertion\x1b]0;x\x07\nnext");
  went_on = true;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(went_on);
  EXPECT_NE(err.find("ツールキットの内部検査に失敗しました: "), std::string::npos) << err;
  EXPECT_NE(err.find("assert_handler_test.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("a deliberate assertion\\x1b]0;x\\x07\\x0anext\n"), std::string::npos) << err;
  EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// With the variable set, the assertion ends the program at once with its own
// status, and the line goes to standard error and into the file named.
TEST(toolkit_assert, ends_the_program_when_the_environment_asks) {
  const std::filesystem::path log =
      std::filesystem::path(testing::TempDir()) / ("toolkit-assert-" + std::to_string(::getpid()));
  std::filesystem::remove(log);
  EXPECT_EXIT(
      {
        ::setenv(fatal_assert_variable, log.c_str(), 1);
        platform::wx::install_assert_handler();
        wxASSERT_MSG(1 + 1 == 3, "a deliberate assertion");
        std::exit(0);
      },
      testing::ExitedWithCode(fatal_assert_status), "1 \\+ 1 == 3: a deliberate assertion");
  const std::string written = read_file(log);
  EXPECT_NE(written.find("ツールキットの内部検査に失敗しました: "), std::string::npos) << written;
  EXPECT_NE(written.find("1 + 1 == 3: a deliberate assertion\n"), std::string::npos) << written;
  std::filesystem::remove(log);
}

}  // namespace
