/*
 * Checks what reaches the log window and the log file at each level, and the error texts that go
 * into such lines. The log is a single shared object: a test sets its level and attaches a window
 * or names a file, and the fixture undoes this afterwards. Both outputs turn line feeds into CR LF
 * and escape control characters, but only the window cuts long lines. The closing tests cover the
 * conversion to CP932 and the texts of exceptions.
 */
#include "runner/core/log.h"

#include "runner/core/shared_string.h"
#include "runner/core/tumult_exception.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

// Keeps one element per append call, so tests can count calls as well as compare text.
struct recording_window : log_target {
  std::vector<std::string> lines;
  void append_log(std::string_view text) override { lines.emplace_back(text); }
};

class log_test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vespra_log_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    log& l = log::instance();
    l.set_window(nullptr);
    // The file is closed before its folder is removed, and the next test starts with none open.
    l.close();
    l.level = 0;
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(log_test, levels_filter_lines) {
  recording_window w;
  log& l = log::instance();
  l.set_window(&w);
  for (int level = 0; level <= 3; ++level) {
    l.level = level;
    w.lines.clear();
    log_error("error : a::b - %d\n", level);
    log_warning("warning : a::b\n");
    log_report("report : a::b\n");
    // Level 1 passes errors, 2 adds warnings and 3 adds reports, so the number of lines equals the
    // level and level 0 is silent.
    EXPECT_EQ(w.lines.size(), static_cast<std::size_t>(level)) << level;
  }
}

TEST_F(log_test, window_lines_are_cut_to_256_and_get_cr_lf) {
  recording_window w;
  log& l = log::instance();
  l.level = 3;
  l.set_window(&w);
  std::string long_line(300, 'x');
  log_error("%s\n", long_line.c_str());
  log_error("a\nb\n");
  ASSERT_EQ(w.lines.size(), 2u);
  // The cut at 256 takes the line end with it: the line feed was character 301, so no CR LF
  // follows.
  EXPECT_EQ(w.lines[0], std::string(256, 'x'));
  // Line feeds inside one call are turned as well, and the text still arrives as a single append.
  EXPECT_EQ(w.lines[1], "a\r\nb\r\n");
}

TEST_F(log_test, file_lines_are_appended_whole) {
  log& l = log::instance();
  l.level = 1;
  fs::path file = dir_ / log_file_name;
  l.set_file_name(file);
  std::string long_line(300, 'y');
  log_error("%s\n", long_line.c_str());
  log_error("%sxml::sav-%s\n", exception_prefix_ja, "bad allocation");
  // The file takes the same 300 characters uncut. The prefix is already CP932 and passes through
  // unchanged.
  EXPECT_EQ(test_support::read_text(file), long_line + "\r\n" + "\x97\xE1\x8A\x4F:xml::sav-bad allocation\r\n");
}

// A name or a game's text in a line may hold controls: in the file and in the
// window they show escaped, CP932 around them stays whole, and line breaks stay lines.
TEST_F(log_test, controls_from_a_name_show_escaped) {
  log& l = log::instance();
  l.level = 1;
  const fs::path file = dir_ / log_file_name;
  l.set_file_name(file);
  // The name starts with a two-byte character whose trail byte is 0x5C, the code of a backslash.
  // It must come out as it is, while the control bytes after it become visible escapes such as
  // \x1b and \x09.
  const char* name = "\x95\x5C\x1b]0;PWNED\x07\tx\ry\x7f.vxr";
  const std::string shown = "\x95\x5C\\x1b]0;PWNED\\x07\\x09x\\x0dy\\x7f.vxr";
  log_error("error : a::b - %s\n", name);
  EXPECT_EQ(test_support::read_text(file), "error : a::b - " + shown + "\r\n");
  // The window is attached after the first line was written, so it receives only the second.
  recording_window w;
  l.set_window(&w);
  log_error("error : a::b - %s\n", name);
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0], "error : a::b - " + shown + "\r\n");
}

TEST_F(log_test, a_file_that_cannot_be_opened_is_not_tried_again) {
  log& l = log::instance();
  l.level = 1;
  fs::path file = dir_ / "later" / log_file_name;
  l.set_file_name(file);
  log_error("error : first\n");
  // From here on the file could be created, so its absence at the end shows that the first failure
  // is remembered.
  fs::create_directories(dir_ / "later");
  log_error("error : second\n");
  EXPECT_FALSE(fs::exists(file));
}

TEST(log_texts, japanese_literals_are_cp932) {
  EXPECT_EQ(cp932_text("例外:").view(), exception_prefix_ja);
  EXPECT_EQ(cp932_text("表").view(), "\x95\x5C");
  // A character without a CP932 form throws; it is not replaced by a substitute.
  EXPECT_THROW(cp932_text("\xF0\x9F\x98\x80"), tumult_exception);  // no CP932 form
}

TEST(tumult_exception, texts_by_code) {
  const std::pair<int, const char*> cases[] = {
      {1, "generic error"}, {2, "bad format"}, {3, "few memory"},    {4, "divided by zero"}, {5, "stack overflow"},
      {6, "i/o error"},     {7, "gui error"},  {0, "unknown error"}, {8, "unknown error"},
  };
  for (auto [code, text] : cases) EXPECT_STREQ(tumult_exception(code).what(), text);
  tumult_exception e(6);
  tumult_exception copy = e;
  EXPECT_EQ(copy.code(), 6);
  // The text is fixed and doesn't depend on what(), whose wording for bad_alloc differs between
  // standard libraries.
  EXPECT_STREQ(exception_text(std::bad_alloc()), "bad allocation");
  EXPECT_STREQ(exception_text(copy), "i/o error");
}

}  // namespace
}  // namespace vespra
