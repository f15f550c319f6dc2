/*
 * Gives argument lists, program name first, to parse_headless_options and compares the fields that
 * come out. With --headless the run's own options are read; without it the folder options and the
 * help options are the ones known. Folder options are not resolved at this stage: they are handed
 * on in start_up_arguments, in their order and spelling. A usage error is told in the error text,
 * which stays empty on success.
 */
#include "runner/app/headless_options.h"

#include <gtest/gtest.h>

namespace vespra {
namespace {

// A dump is split at its first colon, so "0:a:b.png" is time 0 and the path "a:b.png". The clock
// date follows struct tm, where years count from 1900 and months from 0: 2024 is 124 and January
// is 0.
TEST(headless_options, a_full_line) {
  const auto o = parse_headless_options({"vespra", "--headless", "--base_dir", "/g", "--save_dir", "/s", "--run-ms",
                                         "600000", "--tick-ms", "10", "--events", "w.events", "--dump-at", "500:t.png",
                                         "--dump-at", "0:a:b.png", "--clock-date", "2024-01-02T03:04:05"});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.run_ms, 600000);
  EXPECT_EQ(o.tick_ms, 10);
  EXPECT_EQ(o.events_path, "w.events");
  ASSERT_EQ(o.dumps.size(), 2u);
  EXPECT_EQ(o.dumps[0].ms, 500);
  EXPECT_EQ(o.dumps[0].path, "t.png");
  EXPECT_EQ(o.dumps[1].path, "a:b.png");
  ASSERT_TRUE(o.clock_date);
  EXPECT_EQ(o.clock_date->tm_year, 124);
  EXPECT_EQ(o.clock_date->tm_mon, 0);
  EXPECT_EQ(o.clock_date->tm_sec, 5);
  // The headless options are taken out; what start-up reads itself stays behind the program name.
  EXPECT_EQ(o.start_up_arguments, (std::vector<std::string>{"vespra", "--base_dir", "/g", "--save_dir", "/s"}));
}

TEST(headless_options, defaults_and_window_runs) {
  const auto o = parse_headless_options({"vespra", "--headless", "--run-ms", "0"});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.tick_ms, 1);
  EXPECT_FALSE(o.clock_date);
  EXPECT_FALSE(parse_headless_options({"vespra", "--base_dir", "/g"}).headless);
  const auto folders =
      parse_headless_options({"vespra", "--headless", "--run-ms", "1", "--BASE_DIR", "\"/t/g\"", "--save_dir", ""});
  EXPECT_EQ(folders.error, "");
  // Folder options are known in upper case as well, but the spelling, the quotes around the path
  // and the empty value are passed on unchanged for start-up to interpret.
  EXPECT_EQ(folders.start_up_arguments,
            (std::vector<std::string>{"vespra", "--BASE_DIR", "\"/t/g\"", "--save_dir", ""}));
}

// A number must be whole and in range, so "5x" fails at its tail, and a run length may be 0 while
// a tick may not. "500:" has a time but no path, and a clock date without its time of day is
// refused.
TEST(headless_options, usage_errors) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"vespra", "--headless"}, "--run-ms is needed"},
      {{"vespra", "--headless", "--run-ms"}, "--run-ms needs a value"},
      {{"vespra", "--headless", "--run-ms", "-5"}, "bad --run-ms -5"},
      {{"vespra", "--headless", "--run-ms", "5x"}, "bad --run-ms 5x"},
      {{"vespra", "--headless", "--run-ms", "5", "--tick-ms", "0"}, "bad --tick-ms 0"},
      {{"vespra", "--headless", "--run-ms", "5", "--dump-at", "500"}, "bad --dump-at 500"},
      {{"vespra", "--headless", "--run-ms", "5", "--dump-at", "500:"}, "bad --dump-at 500:"},
      {{"vespra", "--headless", "--run-ms", "5", "--clock-date", "2024-13-02T03:04:05"},
       "bad --clock-date 2024-13-02T03:04:05"},
      {{"vespra", "--headless", "--run-ms", "5", "--clock-date", "2024-01-02"}, "bad --clock-date 2024-01-02"},
      {{"vespra", "--headless", "--run-ms", "5", "--fast", "1"}, "unknown option --fast"},
      // A folder option needs its value, in the window as headless.
      {{"vespra", "--headless", "--run-ms", "5", "--base_dir"}, "--base_dir needs a value"},
      {{"vespra", "--headless", "--run-ms", "5", "--SAVE_DIR"}, "--SAVE_DIR needs a value"},
      {{"vespra", "--base_dir"}, "--base_dir needs a value"},
      {{"vespra", "--base_dir", "/g", "--save_dir"}, "--save_dir needs a value"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_headless_options(c.arguments).error, c.error) << c.error;
}

// --help and -h wherever an option may stand; in the window only the folder
// options are options, and the words that are none are ignored as before.
TEST(headless_options, help_and_unknown_options) {
  // Words are taken from left to right. After --base_dir the word --help is the folder's value and
  // asks for nothing, while "-x" ends the reading with an error before --help is reached. A lone
  // "-" is not an option, so it is ignored like "game".
  const struct {
    std::vector<std::string> arguments;
    bool help;
    bool headless;
    const char* error;
  } cases[] = {
      {{"vespra", "--help"}, true, false, ""},
      {{"vespra", "-h"}, true, false, ""},
      {{"vespra", "--base_dir", "/g", "--help"}, true, false, ""},
      {{"vespra", "--base_dir", "--help"}, false, false, ""},
      {{"vespra", "--headless", "--run-ms", "5", "-h"}, true, true, ""},
      {{"vespra", "--bogus"}, false, false, "unknown option --bogus"},
      {{"vespra", "-x", "--help"}, false, false, "unknown option -x"},
      {{"vespra", "--run-ms", "5"}, false, false, "unknown option --run-ms"},
      {{"vespra", "game", "-", "--SAVE_DIR", "/s"}, false, false, ""},
      {{"vespra", "game", "-", "--SAVE_DIR", "/s", "--save_dir"}, false, false, "--save_dir needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto o = parse_headless_options(c.arguments);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.headless, c.headless);
    EXPECT_EQ(o.error, c.error);
  }
}

}  // namespace
}  // namespace vespra
