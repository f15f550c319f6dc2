// The fixture game played headless through events files: each row presses
// keys and moves the mouse as a player would, then reads the screen state and
// the game's values at the times it asks.
#include "runner/app/headless_run.h"
#include "runner/core/log.h"
#include "tests/support/runner/fixture_game.h"
#include "tests/support/shared/refusing_folder.h"
#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/whole_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vespra {
namespace {

namespace fs = std::filesystem;

// "[ui] MODE ITEM SKIP" as `show screen` prints it.
std::string ui(std::int32_t mode, std::int32_t item, std::int32_t skip) {
  // In the rows below mode is 0 in the game, 1 in the menu, 10 on the save and 20 on the load
  // screen, 30 with the windows hidden and 40 in the back log. Item -1 means nothing is chosen and
  // -9999 a selection waiting with no entry chosen. Skip is 0 for none, 2 for the read skip and 3
  // for Ctrl.
  return "[ui] " + std::to_string(mode) + " " + std::to_string(item) + " " + std::to_string(skip);
}
// The second argument joins the kind and the text, as in "integer 4" or "string first"; a variable
// not set yet is expected as the bare kind "nul".
std::string value(const std::string& name, const std::string& kind_and_text) {
  return "[value] " + name + " " + kind_and_text;
}
// A screen text line holding the piece.
std::string text_has(const std::string& piece) { return "[text] *" + piece + "*"; }
// The whole descriptor must match, so desc_is("") expects "[desc] " with its trailing space and
// nothing after it. A '*' inside the argument would still act as a wildcard in matches().
std::string desc_is(const std::string& descriptor) { return "[desc] " + descriptor; }

// '*' stands for any run of characters; the rest must match as it stands.
bool matches(std::string_view pattern, std::string_view line) {
  // The text before the first star is anchored to the start of the line, the pieces between stars
  // may lie anywhere in order, and the text after the last star is anchored to the end.
  const std::size_t star = pattern.find('*');
  // A pattern without a star needs full equality: "[ui] 1 -1 0" must not accept "[ui] 1 -1 00".
  if (star == std::string_view::npos) return pattern == line;
  // substr clamps at the end of the line, so a line shorter than the prefix compares unequal here,
  // and the remove_prefix below can rely on at least `star` characters being there.
  if (line.substr(0, star) != pattern.substr(0, star)) return false;
  line.remove_prefix(star);
  pattern.remove_prefix(star + 1);
  // Each turn takes one piece up to the next star. For "*a*b*" against "ba" the piece "a" is found
  // at 1, which leaves an empty line, so "b" is not found and the match fails; against "ab" both
  // are found and the empty last piece ends it.
  for (;;) {
    const std::size_t next = pattern.find('*');
    const std::string_view piece = pattern.substr(0, next);
    // The last piece has to end what is left of the line: for "[desc] d(*)" the remainder "1,2)"
    // ends with ")", while "1,2)x" does not. A pattern ending in a star leaves an empty piece
    // here, which fits whatever is left.
    if (next == std::string_view::npos) return line.size() >= piece.size() && line.ends_with(piece);
    // The leftmost find is enough: taking a piece as early as possible leaves the longest
    // remainder for the pieces after it, so no backtracking is needed.
    const std::size_t at = line.find(piece);
    if (at == std::string_view::npos) return false;
    // The matched piece is cut off along with what stood before it, so two pieces cannot share
    // characters.
    line.remove_prefix(at + piece.size());
    pattern.remove_prefix(next + 1);
  }
}

// The probes' answers: every one must be expected, in order.
bool is_probe_answer(const std::string& line) { return line.starts_with("[ui] ") || line.starts_with("[value] "); }

// Empty when the expected lines are found in order among the output's and
// no probe answer was left out; else what went wrong.
std::string compare_lines(const std::vector<std::string>& expected, const std::vector<std::string>& lines) {
  // Index of the first expected line not found yet; it moves forward only, which is what enforces
  // the order.
  std::size_t next = 0;
  for (const auto& line : lines) {
    // One output line uses up at most one expected line, so two equal expectations need two output
    // lines.
    if (next < expected.size() && matches(expected[next], line)) {
      ++next;
    } else if (is_probe_answer(line)) {
      // A probe answer that does not fit the next expectation ends the comparison at once. This
      // also catches an expected screen line that was never printed: the next probe's answer then
      // arrives while that line is still being waited for. Lines that are no probe answers, such
      // as "[audio] wave stop", are passed over.
      return "unexpected " + line + (next < expected.size() ? " where " + expected[next] + " was expected" : "");
    }
  }
  // Reaching the end of the output with expectations left over is a failure too; the first of them
  // is named.
  return next == expected.size() ? std::string() : "missing " + expected[next];
}

// Events that bring the fixture game to the second message of the pass, its
// prompt waiting from pass x 200 ms on: the first message is answered at
// 190 ms, and each later pass chooses "again" at its selection.
std::string reach(int pass) {
  // reach(1) is this one key. reach(2) adds Enter at 210 for the second message, Down at 350 to
  // choose entry 0 and Enter at 360 to take it, so that pass 2 waits at its prompt by 400 ms.
  std::string events = "190 key enter\n";
  for (int k = 1; k < pass; ++k) {
    // Passes are 200 ms apart, so a row can work out its own times: whatever it does in pass n
    // starts at 200 x n ms, after the last key made here at 200 x (n - 1) + 160.
    const int t = 200 * k;
    events += std::to_string(t + 10) + " key enter\n" + std::to_string(t + 150) + " key down\n" +
              std::to_string(t + 160) + " key enter\n";
  }
  return events;
}

// The same and the second message answered: the selection of the pass waits
// from pass x 200 + 150 ms on.
std::string reach_selection(int pass) { return reach(pass) + std::to_string(200 * pass + 10) + " key enter\n"; }

// The same key pressed every 2 ms from `ms` on.
std::string repeat(int ms, int count, const std::string& key) {
  // repeat(166, 9, "pagedown") presses at 166, 168 and so on to 182. The 2 ms step equals the tick
  // that run() asks for, so the presses fall on separate ticks.
  std::string events;
  for (int i = 0; i < count; ++i) events += std::to_string(ms + 2 * i) + " key " + key + "\n";
  return events;
}

// Points on the default screen: the centre of menu entry i, of save-screen
// slot i and page tab k, and of back-log line j.
std::string menu_entry(int i) { return "400 " + std::to_string(195 + 30 * i); }
// Pointer x 100 lies inside the slot's box, which spans x 10 to 289; y is the middle of its 20
// pixels, so slot(2) is "100 210" in the box from y 200.
std::string slot(int i) { return "100 " + std::to_string(170 + 20 * i); }
// k counts from 0: page_tab(1) is "120 95", the tab of page 2, whose first slot is number 11.
std::string page_tab(int k) { return std::to_string(80 * k + 40) + " 95"; }
std::string backlog_line(int j) { return "400 " + std::to_string((9 - j) * 60 + 30); }
// The position comes from the fixture game itself, so the pointer follows if its selection layout
// is changed. k counts from 0; entry 0 starts another pass and entry 1 goes on.
std::string entry(int k) {
  return std::to_string(test_support::fixture_game::entry_x) + " " +
         std::to_string(test_support::fixture_game::entry_y[k]);
}

// What one run left behind: the exit status, standard output split into lines without their
// newlines, and standard error as one string. Status starts at -1, so that a value not yet filled
// in cannot pass for the 0 of a good run.
struct run_output {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
};

// One case for play(): `what` labels its failures, `events` is the text of the events file with
// one "time command" per line, and `expected` holds patterns for matches(), probe answers without
// gaps.
struct screen_row {
  const char* what;
  std::string events;
  std::vector<std::string> expected;
};

// Gives a test one scratch folder with the fixture game and a save folder beside it. The save
// folder lives on between calls of run() within a test, which is how a second run can load what
// the first one saved; play() clears it for each row instead.
class headless_screens_test : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::write_fixture_game(base());
    fs::create_directories(save());
  }
  // The log is one object reached through instance(), and a headless run happens in this same
  // process, so its level and open file would otherwise carry over into the next test.
  void TearDown() override {
    log::instance().level = 0;
    log::instance().close();
  }

  fs::path base() const { return scratch_.path() / "game"; }
  fs::path save() const { return scratch_.path() / "save"; }

  // Runs until 20 ms after the last event, one tick every 2 ms.
  run_output run(const std::string& events, const std::string& date = "2024-01-02T03:04:05") const {
    // The events file lies beside the game and save folders, not in the save folder, so it does
    // not appear in the folder listings the tests compare. It is overwritten by each run.
    const fs::path path = scratch_.path() / "run.events";
    test_support::write_text(path, events);
    // Holds the time of the last event line read, not the greatest one, so the events have to end
    // with their latest time or the run would stop too early. With no events it stays 0 and the
    // run lasts 20 ms.
    std::int64_t last = 0;
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);) {
      // stoll reads the leading number and stops at the space before the command; a line without a
      // number there would throw. Empty lines and '#' lines are skipped for that reason.
      if (!line.empty() && line[0] != '#') last = std::stoll(line);
    }
    // The first string stands in the place of the program's name. The clock date is fixed, so the
    // date shown in a saved slot can be compared and two runs with the same events can write equal
    // files.
    const std::vector<std::string> arguments = {"vespra",       "--headless",
                                                "--base_dir",   base().string(),
                                                "--save_dir",   save().string(),
                                                "--run-ms",     std::to_string(last + 20),
                                                "--tick-ms",    "2",
                                                "--clock-date", date,
                                                "--events",     path.string()};
    std::ostringstream out, err;
    run_output r;
    r.status = run_headless(arguments, (scratch_.path() / "runner").string() + "/", out, err);
    // Splitting drops the newlines, which lets matches() anchor a pattern to the end of a line. An
    // empty line inside the output stays in the list as an empty string.
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    r.err = err.str();
    return r;
  }

  // Each row on a fresh save folder.
  void play(const std::vector<screen_row>& rows) {
    // Failures inside the loop are EXPECTs, so a bad row is reported under its label and the rows
    // after it still run.
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      // Without this the read flags stored by one row would make messages count as read in the
      // next, and a row that needs an unread message, such as the one pressing Tab at 150 ms,
      // would see a skip start.
      fs::remove_all(save());
      fs::create_directories(save());
      const run_output r = run(row.events);
      EXPECT_EQ(r.status, 0) << r.err;
      std::string all;
      // The full output is joined for the failure message alone; compare_lines names just the
      // first line that went wrong.
      for (const auto& line : r.lines) all += line + "\n";
      EXPECT_EQ(compare_lines(row.expected, r.lines), "") << all;
    }
  }

  test_support::scratch_folder scratch_;
};

// Checks the two helpers the other tests lean on, without running the game: a matcher that
// accepted too much would let wrong screens pass unnoticed.
TEST(headless_screens_lines, patterns_and_order) {
  const struct {
    const char* pattern;
    const char* line;
    bool match;
  } patterns[] = {
      {"[ui] 1 -1 0", "[ui] 1 -1 0", true},
      {"[ui] 1 -1 0", "[ui] 1 -1 00", false},
      {"[text] *ab*", "[text] xaby", true},
      {"[text] *ab*", "[text] xay", false},
      {"[desc] d(*)", "[desc] d(1,2)", true},
      {"[desc] d(*)", "[desc] d(1,2)x", false},
      {"*a*b*", "ba", false},
      {"*a*b*", "ab", true},
  };
  // The table holds pairs that differ in one respect, such as an extra character after the last
  // literal or two pieces in the wrong order, so a failure points at the step of matches() that
  // broke.
  for (const auto& p : patterns) EXPECT_EQ(matches(p.pattern, p.line), p.match) << p.pattern << " / " << p.line;

  // A short output of two probe answers, one screen line and one audio line. Expecting only the
  // value fails at the very first line, because the "[ui]" answer before it was not expected.
  const std::vector<std::string> lines = {"[ui] 0 -1 0", "[text] abc", "[value] @1 integer 1", "[audio] wave stop"};
  const struct {
    const char* what;
    std::vector<std::string> expected;
    bool ok;
  } orders[] = {
      {"all in order", {"[ui] 0 -1 0", "[text] *b*", "[value] @1 integer 1"}, true},
      {"screen lines may be left out", {"[ui] 0 -1 0", "[value] @1 integer 1"}, true},
      {"a probe answer may not", {"[value] @1 integer 1"}, false},
      {"out of order", {"[value] @1 integer 1", "[ui] 0 -1 0"}, false},
      {"one too many", {"[ui] 0 -1 0", "[value] @1 integer 1", "[ui] 0 -1 0"}, false},
  };
  // Only whether the result is empty is compared, so the wording of the failure messages can
  // change without touching this test.
  for (const auto& o : orders) EXPECT_EQ(compare_lines(o.expected, lines).empty(), o.ok) << o.what;
}

// The first message types until about 110 ms and waits at its prompt; the
// second waits from 200 ms on (pass 1), then 100 ms before the selection.
TEST_F(headless_screens_test, messages_prompts_and_stepping_back) {
  // The expected system_mode values mark where the game stands: 2 while a message types, 4 at its
  // prompt, 1 in the timed wait and 6 at the selection. @1 equals the pass, so it shows that
  // stepping back restores variables and not just text: Backspace at 410 in pass 2 returns to the
  // selection of pass 1 and @1 drops from 2 to 1.
  play({
      {"Enter while typing shows the rest and does not advance; the next Enter answers the prompt",
       "50 key enter\n60 show screen\n60 show value message_text0\n60 show value system_mode\n100 key enter\n"
       "110 show value message_text0\n",
       {ui(0, -1, 0), value("message_text0", "string first"), value("system_mode", "integer 4"),
        value("message_text0", "string pass 1")}},
      {"a click answers the prompt and a double click's second press answers the next",
       "150 click 5 5\n156 show value message_text0\n158 dclick 5 5\n164 show value system_mode\n"
       "400 show value system_mode\n",
       {value("message_text0", "string pass 1"), value("system_mode", "integer 1"), value("system_mode", "integer 6")}},
      {"Backspace while typing and at a prompt with no record does nothing: the next Enter goes on",
       "50 key backspace\n60 show value system_mode\n150 key backspace\n160 show value message_text0\n"
       "160 show value system_mode\n170 key enter\n180 show value message_text0\n",
       {value("system_mode", "integer 2"), value("message_text0", "string first"), value("system_mode", "integer 4"),
        value("message_text0", "string pass 1")}},
      {"Backspace at the selection goes back to the start of the message before it",
       reach_selection(1) + "350 show value system_mode\n360 key backspace\n370 show value system_mode\n"
                            "370 show value message_text0\n370 show value @1\n",
       {value("system_mode", "integer 6"), value("system_mode", "integer 4"), value("message_text0", "string pass 1"),
        value("@1", "integer 1")}},
      {"Backspace at a message goes back to the selection before it",
       reach(2) + "400 show value @1\n410 key backspace\n420 show screen\n420 show value @1\n",
       {value("@1", "integer 2"), ui(0, -9999, 0), text_has("again\\non"), value("@1", "integer 1")}},
      {"Backspace during a timed wait does nothing",
       reach(1) + "210 key enter\n230 key backspace\n240 show value system_mode\n240 show value @1\n",
       {value("system_mode", "integer 1"), value("@1", "integer 1")}},
  });
}

// Skips: 2 reads on through read messages, 3 runs while Ctrl is held. The
// wait after the second message is not hurried, so the skip shows there.
TEST_F(headless_screens_test, skips_start_and_end) {
  // Ctrl at 200 answers the second message at once, so at 210 the skip shows as 3 in the timed
  // wait. Reaching the selection ends a skip even with Ctrl still down, hence skip 0 at 350 before
  // the key is released. In pass 2 the message counts as read because pass 1 showed the same one;
  // that is why the Tab rows use reach(2), where Tab at 400 gives skip 2 and the selection at 550
  // ends it.
  play({
      {"Ctrl starts the skip of everything, held keys go on, and its release ends it",
       reach(1) + "200 key ctrl\n205 key ctrl\n210 show screen\n210 show value system_mode\n220 keyup ctrl\n"
                  "230 show screen\n",
       {ui(0, -1, 3), value("system_mode", "integer 1"), ui(0, -1, 0)}},
      {"a skip held through the wait stops at the selection",
       reach(1) + "200 key ctrl\n350 show screen\n360 keyup ctrl\n370 show screen\n",
       {ui(0, -9999, 0), ui(0, -9999, 0)}},
      {"a lost focus ends it as a release does",
       reach(1) + "200 key ctrl\n210 focus_out\n220 show screen\n",
       {ui(0, -1, 0)}},
      {"a click, Esc or a right click during a skip only ends it",
       reach(1) + "200 key ctrl\n210 click 5 5\n215 show screen\n215 show value system_mode\n220 key ctrl\n"
                  "225 key esc\n230 show screen\n235 key ctrl\n240 rclick 5 5\n245 show screen\n250 keyup ctrl\n",
       {ui(0, -1, 0), value("system_mode", "integer 1"), ui(0, -1, 0), ui(0, -1, 0)}},
      {"Tab on an unread message does nothing; on a read one it starts the read skip and again ends it",
       "150 key tab\n160 show screen\n160 show value system_mode\n" + reach(2) +
           "400 key tab\n410 show screen\n420 key tab\n430 show screen\n",
       {ui(0, -1, 0), value("system_mode", "integer 4"), ui(0, -1, 2), ui(0, -1, 0)}},
      {"releasing Ctrl ends a read skip too",
       reach(2) + "400 key tab\n410 keyup ctrl\n420 show screen\n",
       {ui(0, -1, 0)}},
      {"the read skip stops at the selection", reach(2) + "400 key tab\n560 show screen\n", {ui(0, -9999, 0)}},
  });
}

// Entries at x 68..753, y 440..467 and 468..495.
TEST_F(headless_screens_test, selection_by_keys_and_mouse) {
  // A click alone does not choose: at 350 it leaves -9999, and the move at 360 is what makes entry
  // 1 the chosen one. A click on entry 0 then does nothing, since the chosen entry and the one
  // under the pointer differ. @2 receives the index of the entry taken. Ctrl pressed while the
  // selection already waits does start a skip, so the click at 365 is spent on ending it and the
  // one at 375 takes the entry.
  play({
      {"Enter with no entry chosen does nothing; Down chooses entry 0, then 1; Enter takes it",
       reach_selection(1) + "350 key enter\n355 show screen\n360 key down\n365 show screen\n370 key down\n"
                            "375 show screen\n380 key up\n385 show screen\n390 key down\n395 key enter\n"
                            "400 show value @2\n",
       {ui(0, -9999, 0), ui(0, 0, 0), ui(0, 1, 0), ui(0, 0, 0), value("@2", "integer 1")}},
      {"Shift+Tab first chooses the last entry and Tab goes round",
       reach_selection(1) + "350 key shift+tab\n355 show screen\n360 key tab\n365 show screen\n370 key tab\n"
                            "375 show screen\n",
       {ui(0, 1, 0), ui(0, 0, 0), ui(0, 1, 0)}},
      {"a click takes the entry under the pointer only when it is the chosen one",
       reach_selection(1) + "350 click " + entry(1) + "\n355 show screen\n360 move " + entry(1) +
           "\n365 show screen\n370 click " + entry(0) + "\n375 show value system_mode\n380 click " + entry(1) +
           "\n385 show value @2\n",
       {ui(0, -9999, 0), ui(0, 1, 0), value("system_mode", "integer 6"), value("@2", "integer 1")}},
      {"Ctrl held at the selection: a click on the chosen entry only ends the skip, the next one takes it",
       reach_selection(1) + "350 move " + entry(1) + "\n355 key ctrl\n360 show screen\n365 click " + entry(1) +
           "\n370 show screen\n370 show value system_mode\n375 click " + entry(1) + "\n380 show value @2\n",
       {ui(0, 1, 3), ui(0, 1, 0), value("system_mode", "integer 6"), value("@2", "integer 1")}},
      {"the keypad's keys act as the main ones",
       reach_selection(1) + "350 key numpad_down\n355 show screen\n360 key numpad_end\n365 show screen\n"
                            "370 key numpad_home\n375 show screen\n380 key numpad_enter\n400 show value @1\n"
                            "400 show value message_text0\n",
       {ui(0, 0, 0), ui(0, 1, 0), ui(0, 0, 0), value("@1", "integer 2"), value("message_text0", "string pass 2")}},
  });
}

TEST_F(headless_screens_test, hidden_message_windows) {
  // Mode 30 comes with an empty descriptor and an empty text line. The proof that the returning
  // key answers nothing is what stays unchanged: system_mode is still 4, and after four rounds of
  // hiding and showing, message_text0 is still "first". In the second row the window is hidden at
  // 150, 156, 162 and 168 and brought back at 152, 158, 164 and 172.
  play({
      {"Delete shows the screen without its message window; a click brings it back and answers nothing",
       "150 key delete\n160 show screen\n170 click 5 5\n180 show screen\n180 show value system_mode\n",
       {ui(30, -1, 0), desc_is(""), "[text] ", ui(0, -1, 0), desc_is("f(39,431,722,136,RGB(-48,-48,-48),)"),
        value("system_mode", "integer 4")}},
      {"Enter, Space, Delete and the keypad's Delete bring it back too",
       "150 key delete\n152 key enter\n154 show screen\n156 key delete\n158 key space\n160 show screen\n"
       "162 key delete\n164 key delete\n166 show screen\n168 key numpad_delete\n170 show screen\n"
       "172 key numpad_delete\n174 show screen\n174 show value message_text0\n",
       {ui(0, -1, 0), ui(0, -1, 0), ui(0, -1, 0), ui(30, -1, 0), ui(0, -1, 0), value("message_text0", "string first")}},
      {"before the window is drawn Delete does nothing", "0 key delete\n1 show screen\n", {ui(0, -1, 0)}},
  });
}

// Menu entries from the top: read skip, hide windows, save, load, back log,
// settings, title, quit.
TEST_F(headless_screens_test, system_menu) {
  // A grey entry keeps item -1 under the pointer. Down passes over it as well: on the unread first
  // message entry 0 is grey, so two presses reach entry 2, the save entry. In the first row the
  // text is "fir" at both 60 and 300 because typing stands still under the menu. Quitting with
  // Enter at 165 closes the window on the next 2 ms tick, 166, and the probe at 170 must then get
  // no answer, or compare_lines would report it.
  play({
      {"Esc and a right click open the menu and close it; the game stands still below it",
       "60 show value message_text0\n60 key esc\n70 show screen\n300 show value message_text0\n300 key esc\n"
       "310 show screen\n320 rclick 5 5\n330 show screen\n340 rclick 5 5\n350 show screen\n"
       "400 show value message_text0\n",
       {value("message_text0", "string fir"), ui(1, -1, 0), desc_is("d(128,0,0,800,600,RGB(0,0,0),)"),
        value("message_text0", "string fir"), ui(0, -1, 0), ui(1, -1, 0), ui(0, -1, 0),
        value("message_text0", "string first")}},
      {"opened before the window is drawn, the window entry is grey and cannot be chosen",
       "0 key esc\n2 show screen\n4 move " + menu_entry(1) + "\n6 show screen\n",
       {ui(1, -1, 0), text_has("\\c(192,192,192)ウィンドウ消去"), ui(1, -1, 0)}},
      {"the window entry hides the windows; a right click brings them back",
       "150 key esc\n155 move " + menu_entry(1) + "\n160 show screen\n165 click " + menu_entry(1) +
           "\n170 show screen\n175 rclick 5 5\n180 show screen\n",
       {ui(1, 1, 0), ui(30, -1, 0), ui(0, -1, 0)}},
      {"the read skip entry is grey on an unread message and starts the read skip on a read one",
       "150 key esc\n155 move " + menu_entry(0) + "\n160 show screen\n165 key esc\n" + reach(2) + "400 key esc\n" +
           "405 move " + menu_entry(0) + "\n410 show screen\n415 click " + menu_entry(0) +
           "\n420 show screen\n560 show screen\n",
       {ui(1, -1, 0), text_has("\\c(192,192,192)既読スキップ"), ui(1, 0, 0), ui(0, -1, 2), ui(0, -9999, 0)}},
      {"the back log entry is grey with no record and opens the back log with one",
       "150 key esc\n155 move " + menu_entry(4) + "\n160 click " + menu_entry(4) + "\n165 show screen\n170 key esc\n" +
           reach(1) + "200 key esc\n205 move " + menu_entry(4) + "\n210 click " + menu_entry(4) + "\n215 show screen\n",
       {ui(1, -1, 0), text_has("\\c(192,192,192)Recollection"), ui(40, -1, 0), text_has("\\p(40,540)pass 1")}},
      {"the save and load entries open their screens; Esc and a right click leave them",
       "150 key esc\n152 key down\n154 key down\n156 show screen\n158 key enter\n160 show screen\n162 key esc\n"
       "164 show screen\n166 key esc\n168 move " +
           menu_entry(3) + "\n170 click " + menu_entry(3) + "\n172 show screen\n174 rclick 5 5\n176 show screen\n",
       {ui(1, 2, 0), ui(10, -1, 0), "[text] \\h(0)\\f(40)\\p(20,20)\\c(256,192,192)ｾｰﾌﾞ*", ui(0, -1, 0), ui(20, -1, 0),
        "[text] \\h(0)\\f(40)\\p(20,20)\\c(192,192,256)ﾛｰﾄﾞ\\h(3)\\f(20)\\c(255,255,255)\\p(20,160)  1: "
        "\\c(128,128,128)------- none ------\\c(255,255,255)*",
        ui(0, -1, 0)}},
      {"the title entry starts a new game",
       reach(2) + "400 key esc\n405 move " + menu_entry(6) + "\n410 click " + menu_entry(6) +
           "\n415 show screen\n415 show value @1\n600 show value message_text0\n600 show value system_mode\n",
       {ui(0, -1, 0), value("@1", "nul"), value("message_text0", "string first"), value("system_mode", "integer 4")}},
      {"the quit entry closes the window, reached by keys alone",
       "150 key esc\n155 key end\n160 show screen\n165 key enter\n170 show screen\n",
       {ui(1, 7, 0), "[window] closed 166"}},
  });
}

// Slot i at {10, 160 + 20i, 280, 20}; tab k at {80k + 2, 80, 76, 30}.
TEST_F(headless_screens_test, save_and_load_screens) {
  // Leaves the game on the save screen by 154 ms, opened from the first message's prompt; the rows
  // carry on from 156.
  const std::string open_save = "150 key esc\n152 move " + menu_entry(2) + "\n154 click " + menu_entry(2) + "\n";
  // Items 0 to 9 are the slots of the page and 10 + k is tab k, whose page starts at slot 10k + 1:
  // tab 3 is item 13 and shows 31 first. Arrows move the highlight without turning the page, so
  // Right gives item 14 while slot 31 still leads, until Enter turns to 41. From page 2, nine
  // presses of Page Down stop at page 10, item 19. In the last row the save is made in pass 1 and
  // the game played on to pass 2, so @1 falling from 2 to 1 proves the load.
  play({
      {"pages turn by Page Down and Page Up and stop at the first and the tenth",
       open_save + "156 show screen\n158 key pageup\n160 show screen\n162 key pagedown\n164 show screen\n" +
           repeat(166, 9, "pagedown") + "190 show screen\n192 key pageup\n194 show screen\n",
       {ui(10, -1, 0), text_has("\\p(20,160)  1: ------- none ------"), ui(10, -1, 0), ui(10, 11, 0),
        text_has("\\p(20,160) 11: "), ui(10, 19, 0), text_has("\\p(20,160) 91: "), ui(10, 18, 0),
        text_has("\\p(20,160) 81: ")}},
      {"a tab is chosen by the pointer or the arrows; its own tab does nothing",
       open_save + "160 move " + page_tab(3) + "\n162 show screen\n164 click " + page_tab(3) +
           "\n166 show screen\n168 key right\n170 show screen\n172 key enter\n174 show screen\n176 key enter\n"
           "178 show screen\n180 key left\n182 show screen\n",
       {ui(10, 13, 0), text_has("\\p(20,160)  1: "), ui(10, 13, 0), text_has("\\p(20,160) 31: "), ui(10, 14, 0),
        text_has("\\p(20,160) 31: "), ui(10, 14, 0), text_has("\\p(20,160) 41: "), ui(10, 14, 0), ui(10, 13, 0)}},
      {"Home and End pick the slots; Up from the first goes to the page's tab, Down from the last nowhere",
       open_save + repeat(156, 3, "pagedown") +
           "162 key home\n164 show screen\n166 key up\n168 show screen\n"
           "170 key end\n172 show screen\n174 key down\n176 show screen\n"
           "178 key tab\n180 show screen\n182 key shift+tab\n184 show screen\n",
       {ui(10, 0, 0), ui(10, 13, 0), ui(10, 9, 0), ui(10, 9, 0), ui(10, 10, 0), ui(10, 9, 0)}},
      {"the keypad's keys act as the main ones",
       open_save + "156 key numpad_pagedown\n158 show screen\n160 key numpad_pageup\n162 show screen\n"
                   "164 key numpad_end\n166 show screen\n168 key numpad_home\n170 show screen\n172 key numpad_up\n"
                   "174 show screen\n176 key numpad_right\n178 show screen\n180 key numpad_left\n182 show screen\n"
                   "184 key numpad_down\n186 show screen\n188 key numpad_delete\n190 show screen\n",
       {ui(10, 11, 0), ui(10, 10, 0), ui(10, 9, 0), ui(10, 0, 0), ui(10, 10, 0), ui(10, 11, 0), ui(10, 10, 0),
        ui(10, 0, 0), ui(10, 0, 0)}},
      {"the save and load screens reopen on the page used last",
       open_save + "156 key pagedown\n158 key pagedown\n160 key esc\n162 key esc\n164 move " + menu_entry(3) +
           "\n166 click " + menu_entry(3) + "\n168 show screen\n",
       {ui(20, -1, 0), text_has("\\p(20,160) 21: ")}},
      {"on the load screen empty slots cannot be chosen; a saved one loads the game as it was saved",
       "150 key esc\n152 move " + menu_entry(3) + "\n154 click " + menu_entry(3) + "\n156 key home\n158 show screen\n" +
           "160 move " + slot(0) + "\n162 show screen\n164 key esc\n" + reach(1) + "200 key esc\n202 move " +
           menu_entry(2) + "\n204 click " + menu_entry(2) + "\n206 key home\n208 key enter\n210 show screen\n" +
           "220 key enter\n350 key down\n355 key enter\n400 show value @1\n410 key esc\n412 move " + menu_entry(3) +
           "\n414 click " + menu_entry(3) + "\n416 show screen\n418 key home\n420 show screen\n422 key enter\n" +
           "424 show screen\n440 show value @1\n440 show value message_text0\n440 show value system_mode\n",
       {ui(20, -1, 0), ui(20, -1, 0), ui(0, -1, 0), value("@1", "integer 2"), ui(20, -1, 0),
        text_has("\\p(20,160)  1: 2024-01-02 03:04:05"), ui(20, 0, 0), ui(0, -1, 0), value("@1", "integer 1"),
        value("message_text0", "string pass 1"), value("system_mode", "integer 4")}},
  });
}

// Line j at y (9 - j) x 60, 60 high: the newest at the bottom. With the
// prompt position set each second message and each selection is a record:
// at pass n the records are, newest first, "pass n", "again / on", "pass
// n - 1", ...
TEST_F(headless_screens_test, back_log) {
  // 2600 ms is where pass 13 waits at its prompt, the state reach(13) ends in; opening the menu
  // earlier would cut into the keys that reach() still has to press.
  const std::string open_backlog = "2600 key esc\n2602 move " + menu_entry(4) + "\n2604 click " + menu_entry(4) + "\n";
  // The same steps for pass 2, which waits from 400 ms on and has three records: two messages and
  // the selection between them.
  const std::string open_short = "400 key esc\n402 move " + menu_entry(4) + "\n404 click " + menu_entry(4) + "\n";
  play({
      {"with ten records or fewer both arrows are grey and Page Up and the wheel do nothing",
       reach(2) + open_short +
           "406 show screen\n408 key pageup\n410 wheel 1\n412 show screen\n414 key esc\n"
           "416 show screen\n",
       {ui(40, -1, 0),
        text_has("\\p(40,540)pass 2\\p(40,480)again / on\\p(40,420)pass 1\\p(40,360)\\p(40,300)*"
                 "\\c(128,128,128)\\p(780,580)▽\\c(128,128,128)\\p(780,0)△"),
        ui(40, -1, 0), text_has("\\p(40,540)pass 2\\p"), ui(0, -1, 0)}},
      {"with 25 records Page Up shows 10 to 19, then 15 to 24; Page Down goes back by ten",
       reach(13) + open_backlog +
           "2606 show screen\n2608 key pageup\n2610 show screen\n2612 key pageup\n"
           "2614 show screen\n2616 key pagedown\n2618 show screen\n",
       {ui(40, -1, 0), text_has("\\p(40,540)pass 13\\p"), ui(40, 11, 0), text_has("\\p(40,540)pass 8\\p"),
        ui(40, -1, 0), text_has("\\p(40,0)pass 1\\c"), ui(40, 10, 0), text_has("\\p(40,480)pass 10\\p")}},
      {"the wheel moves one record a notch, away from the player to older ones, within the records",
       reach(13) + open_backlog +
           "2606 wheel 1\n2608 show screen\n2610 wheel 30\n2612 show screen\n"
           "2614 wheel -40\n2616 show screen\n",
       {ui(40, -1, 0), text_has("\\p(40,480)pass 12\\p"), ui(40, -1, 0), text_has("\\p(40,0)pass 1\\c"), ui(40, -1, 0),
        text_has("\\p(40,540)pass 13\\p")}},
      {"Up on the top line scrolls one older, Down on the bottom one back; Right reaches an arrow",
       reach(13) + open_backlog +
           "2606 key end\n2608 show screen\n2610 key up\n2612 show screen\n"
           "2614 key home\n2616 key down\n2618 show screen\n2620 key right\n2622 show screen\n",
       {ui(40, 9, 0), text_has("\\p(40,0)again / on\\c"), ui(40, 9, 0), text_has("\\p(40,0)pass 8\\c"), ui(40, 0, 0),
        text_has("\\p(40,540)pass 13\\p"), ui(40, 11, 0)}},
      {"choosing a line goes back to the start of that message",
       reach(2) + open_short + "406 move " + backlog_line(2) + "\n408 show screen\n410 click " + backlog_line(2) +
           "\n412 show screen\n420 show value @1\n420 show value message_text0\n420 show value system_mode\n",
       {ui(40, 2, 0), ui(0, -1, 0), value("@1", "integer 1"), value("message_text0", "string pass 1"),
        value("system_mode", "integer 4")}},
  });
}

// Page 2, row 3 is file 13. The read-flag file is written with a slot when
// a message was read since it was last written, and only then.
TEST_F(headless_screens_test, a_save_comes_back_on_its_row_and_in_a_new_run) {
  const std::string date = "2024-03-05T07:08:09";
  // Saving closes the screen and returns to the game, hence mode 0 at 214. The load screen opened
  // afterwards needs no tab, since it comes up on the page the save screen used last; slot 13 is
  // its third row, at y 160 + 20 x 2 = 200.
  const run_output first = run(reach(1) + "200 key esc\n202 move " + menu_entry(2) + "\n204 click " + menu_entry(2) +
                                   "\n206 move " + page_tab(1) + "\n208 click " + page_tab(1) + "\n210 move " +
                                   slot(2) + "\n212 click " + slot(2) + "\n214 show screen\n220 key esc\n222 move " +
                                   menu_entry(3) + "\n224 click " + menu_entry(3) + "\n226 show screen\n",
                               date);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(
      compare_lines({ui(0, -1, 0), ui(20, -1, 0), text_has("\\p(20,200) 13: 2024-03-05 07:08:09\\p")}, first.lines),
      "");
  // The file carries the slot's number in three digits. The date and time in it are those given to
  // run(), in the form the load screen also shows.
  const std::string saved = test_support::read_text(save() / "savedata013.vxr");
  for (const char* piece : {"<kind>snapshot</kind>", "<date>2024-03-05</date>", "<time>07:08:09</time>"})
    EXPECT_NE(saved.find(piece), std::string::npos) << piece << "\n" << saved;
  // The exact list also shows that no temporary or set-aside file remains after an ordinary save.
  EXPECT_EQ(test_support::names_in(save()), (std::vector<std::string>{"flag.vxr", "savedata013.vxr", "vespra.vxr"}));

  // Marked, the flag file shows whether the next run writes it again.
  std::string flags = test_support::read_text(save() / "flag.vxr");
  // These checks must stop the test: replace() with a position of npos would throw instead of
  // giving a readable failure.
  ASSERT_NE(flags.find("<kind>readflag</kind>"), std::string::npos) << flags;
  const std::string stamp = "<date>2024-03-05</date>";
  ASSERT_NE(flags.find(stamp), std::string::npos) << flags;
  // The new date differs from the clock date of both runs and has the same length. If the second
  // run wrote the file, it would bring its own date and the comparison at the end would fail.
  flags.replace(flags.find(stamp), stamp.size(), "<date>1999-09-09</date>");
  test_support::write_text(save() / "flag.vxr", flags);

  // The run starts afresh at the first message with @1 unset, so what it shows at 200 can only
  // have come from the slot file. Page Down is needed here because the last page used does not
  // carry over into a new run: the load screen opens on page 1.
  const run_output second =
      run("150 show value message_text0\n150 show value @1\n152 key esc\n154 move " + menu_entry(3) + "\n156 click " +
              menu_entry(3) + "\n158 key pagedown\n160 move " + slot(2) + "\n162 click " + slot(2) +
              "\n200 show screen\n200 show value message_text0\n200 show value @1\n"
              "200 show value system_mode\n",
          date);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(compare_lines(
                {value("message_text0", "string first"), value("@1", "nul"), ui(0, -1, 0),
                 value("message_text0", "string pass 1"), value("@1", "integer 1"), value("system_mode", "integer 4")},
                second.lines),
            "");
  // Both messages shown here were already shown in the first run, so there is no new read flag to
  // store, and loading a slot by itself must not cause a write.
  EXPECT_EQ(test_support::read_text(save() / "flag.vxr"), flags) << "nothing read since the last write";
}

// Joins the output as play() does, for tests that call run() directly and want it in their failure
// messages.
std::string all_lines(const run_output& r) {
  std::string all;
  for (const auto& line : r.lines) all += line + "\n";
  return all;
}

// Events that save the game into page 2, row 3 (file 13) from `ms` on, the
// game's prompt or selection waiting meanwhile.
std::string save_into_13(int ms) {
  // Takes 12 ms: the menu and its save entry by ms + 4, the tab of page 2 by ms + 8, slot row 3 by
  // ms + 12. With 200 it saves in pass 1, with 400 in pass 2, and events added after it start at
  // ms + 14 or later.
  return std::to_string(ms) + " key esc\n" + std::to_string(ms + 2) + " move " + menu_entry(2) + "\n" +
         std::to_string(ms + 4) + " click " + menu_entry(2) + "\n" + std::to_string(ms + 6) + " move " + page_tab(1) +
         "\n" + std::to_string(ms + 8) + " click " + page_tab(1) + "\n" + std::to_string(ms + 10) + " move " + slot(2) +
         "\n" + std::to_string(ms + 12) + " click " + slot(2) + "\n";
}

// The runner's files take 0666 less the umask, as every file the programs
// write: under 077 nobody else may read a save.
TEST_F(headless_screens_test, the_runner_s_files_honour_the_umask) {
  // Each mode is 0666 with the umask's bits cleared; for 027 the group loses write and others lose
  // read and write, which leaves 0640.
  const struct {
    mode_t umask;
    mode_t mode;
  } rows[] = {{077, 0600}, {022, 0644}, {027, 0640}, {002, 0664}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.umask);
    fs::remove_all(save());
    fs::create_directories(save());
    // The umask belongs to the whole process. It is set after the save folder is made and put back
    // right after the run, before the first ASSERT, since an early return in between would leave
    // it in force for later tests.
    const mode_t before = ::umask(row.umask);
    const run_output r = run(reach(1) + save_into_13(200));
    ::umask(before);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> names = test_support::names_in(save());
    // Checked before the modes, so that the loop covers the slot, the read flags and the system
    // file and cannot pass by finding fewer files.
    ASSERT_EQ(names, (std::vector<std::string>{"flag.vxr", "savedata013.vxr", "vespra.vxr"}));
    for (const auto& name : names) {
      struct stat st {};
      ASSERT_EQ(::stat((save() / name).c_str(), &st), 0) << name;
      // The mask drops the file type bits from st_mode but keeps the set-id and sticky bits, so
      // one of those set by mistake would fail as well.
      EXPECT_EQ(st.st_mode & 07777, row.mode) << name;
    }
  }
}

// A slot file cut short shows as an empty slot, cannot be loaded, and stays
// in the folder as it was; a save into the slot keeps it aside.
TEST_F(headless_screens_test, a_cut_slot_shows_empty_and_is_kept_aside_by_a_save) {
  // Makes the whole slot file that the cuts below are taken from; its save folder is kept for the
  // rest of the test.
  const run_output first = run(reach(1) + save_into_13(200));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string whole = test_support::read_text(save() / "savedata013.vxr");
  // The middle of the first value text of ten bytes or more.
  std::size_t in_text = std::string::npos;
  // Looks for the end of an opening tag whose last attribute is quoted, then measures the text up
  // to the next '<'. With the quote at 100 and '<' at 112 the text is 112 - 100 - 2 = 10 bytes
  // long and the cut falls at 102 + 5 = 107. The minimum of ten leaves several bytes on both sides
  // of the cut.
  for (std::size_t at = whole.find("\">"); at != std::string::npos; at = whole.find("\">", at + 1)) {
    const std::size_t end = whole.find('<', at);
    if (end != std::string::npos && end - at - 2 >= 10) {
      in_text = at + 2 + (end - at - 2) / 2;
      break;
    }
  }
  ASSERT_NE(in_text, std::string::npos) << whole;
  // Three depths of damage: inside a text, between two complete elements, and with just the
  // closing root tag gone. The last one still holds every value, so it shows that a file counts as
  // whole only when its root is closed.
  const struct {
    const char* what;
    std::string bytes;
  } cuts[] = {
      {"cut in a value's text", whole.substr(0, in_text)},
      {"cut between values", whole.substr(0, whole.rfind("<value "))},
      {"cut before the root's end", whole.substr(0, whole.find("</vespra>"))},
  };
  // Opens the load screen on page 2 and probes it at 160, before the pointer goes near the slot;
  // the click on the tab is what puts the highlight on item 11.
  const std::string open_load = "150 key esc\n152 move " + menu_entry(3) + "\n154 click " + menu_entry(3) +
                                "\n156 move " + page_tab(1) + "\n158 click " + page_tab(1) + "\n160 show screen\n";
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.what);
    // Replaces the slot file alone. The read flags and system file from earlier runs stay, and the
    // slot written below must equal the first one despite them.
    test_support::write_text(save() / "savedata013.vxr", cut.bytes);
    // Choosing it does nothing: the load screen stays and the game waits at its first message.
    const run_output r =
        run(open_load + "162 move " + slot(2) + "\n164 click " + slot(2) + "\n166 show screen\n170 show value @1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Grey, as every empty slot on the load screen; the pointer on it leaves the tab highlighted.
    EXPECT_EQ(compare_lines({ui(20, 11, 0), text_has("\\p(20,200) 13: \\c(128,128,128)------- none ------"),
                             ui(20, 11, 0), value("@1", "nul")},
                            r.lines),
              "")
        << all_lines(r);
    // Listing the slot and clicking it must not repair, move or delete the damaged file; setting
    // it aside is left to a save.
    EXPECT_EQ(test_support::read_text(save() / "savedata013.vxr"), cut.bytes);
    // A save into it writes a whole slot and keeps the cut one beside it.
    fs::remove(save() / "savedata013.vxr.bad");
    // The copy left by the previous cut was removed just before, so the .bad file compared below
    // has to come from this save.
    const run_output saved = run(reach(1) + save_into_13(200));
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(test_support::read_text(save() / "savedata013.vxr.bad"), cut.bytes);
    // Byte equality holds because the events and the clock date are those of the first run; a save
    // that built on the cut file's remains would differ.
    EXPECT_EQ(test_support::read_text(save() / "savedata013.vxr"), whole);
  }
}

// A save folder that takes no writes: a full one takes the save into the slot
// and, at the end, the system file and the read flags, each told with the
// reason; the game goes on, and the run ends with 1. A read-only one is refused
// at the start, before the game begins. Every file the folder held stays as it was.
TEST_F(headless_screens_test, saves_a_folder_refuses_are_told_and_its_files_stay) {
  using test_support::refusing_folder;
  // `reason` is the text expected in brackets inside each message, and `full` selects both the way
  // the folder is made to refuse and the point at which the refusal is noticed.
  const struct {
    const char* what;
    const char* reason;
    bool full;
  } rows[] = {
      {"read-only folder", "書き込みが許可されていません", false},
      {"full folder", "ディスクの空き容量が足りません", true},
  };
  // Collects the kinds of folder that could not be set up here, so one missing kind does not keep
  // the other from being tested.
  std::string skipped;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(save());
    fs::create_directories(save());
    std::optional<refusing_folder> mount;
    if (row.full) {
      // The limited folder has to be in place before the first run, as that run's files must lie
      // in it. 64 KiB leaves room for them; fill_up() uses up the rest afterwards.
      mount.emplace(refusing_folder::full_after(save(), 64 * 1024));
      if (!mount->ready()) {
        skipped += std::string(row.what) + ": " + mount->why() + "\n";
        continue;
      }
    }
    // The first run leaves a slot, the system file and the read flags.
    const run_output first = run(reach(1) + save_into_13(200));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::string> names = test_support::names_in(save());
    ASSERT_EQ(names, (std::vector<std::string>{"flag.vxr", "savedata013.vxr", "vespra.vxr"}));
    std::vector<std::string> bytes;
    // Taken before the folder starts to refuse, as the reference for the comparison at the end of
    // the row.
    for (const auto& name : names) bytes.push_back(test_support::read_text(save() / name));
    if (row.full) {
      ASSERT_TRUE(test_support::fill_up(save()));
    } else {
      // The read-only kind comes after the first run, which could not have written its files
      // otherwise.
      mount.emplace(refusing_folder::read_only(save()));
      if (!mount->ready()) {
        skipped += std::string(row.what) + ": " + mount->why() + "\n";
        continue;
      }
    }

    // Message 2 read, a save into slot 13, then full screen: all three files
    // are to be written.
    const run_output r = run(reach(2) + save_into_13(400) + "414 show screen\n414 show value @1\n416 key alt+enter\n");
    EXPECT_EQ(r.status, 1) << r.err;
    if (!row.full) {
      const std::string refused = std::string("セーブのフォルダに書き込めません（") + row.reason + "）";
      // Compared as a whole list, not through compare_lines: the single line shows that the probes
      // got no answer, so the game did not start.
      EXPECT_EQ(r.lines, (std::vector<std::string>{"[ヴェスプラ] " + refused}));
      EXPECT_EQ(r.err, "vespra: セーブのフォルダに書き込めません: " + save().string() + "/（" + row.reason + "）\n");
    }
    const std::string slot_box = std::string("13番にセーブできませんでした（") + row.reason + "）";
    const std::string system_box = std::string("vespra.vxr に設定を保存できませんでした（") + row.reason + "）";
    const std::string flag_box = std::string("flag.vxr に既読の記録を保存できませんでした（") + row.reason + "）";
    if (row.full) {
      // The order is part of the check: the slot's message comes before the probes at 414, those
      // of the system file and the read flags after them, when the run ends.
      EXPECT_EQ(compare_lines({"[ヴェスプラ] " + slot_box, ui(0, -1, 0), value("@1", "integer 2"),
                               "[ヴェスプラ] " + system_box, "[ヴェスプラ] " + flag_box},
                              r.lines),
                "");
      // Standard error repeats the same three texts in the same order and nothing else, so a
      // failure told twice or with another reason would show here.
      EXPECT_EQ(r.err, "vespra: " + slot_box + "\nvespra: " + system_box + "\nvespra: " + flag_box + "\n");
    }
    std::vector<std::string> left = names;
    // fill_up() leaves a file named "filler" behind; it sorts before "flag.vxr", so it goes to the
    // front. Any further name would be a leftover of a write that failed.
    if (row.full) left.insert(left.begin(), "filler");
    EXPECT_EQ(test_support::names_in(save()), left);
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(test_support::read_text(save() / names[i]), bytes[i]) << names[i];
    // Let go only after the last read of the folder and before the next row deletes and recreates
    // it.
    mount.reset();
  }
  // Reached after the rows that could run have been checked; a kind that could not be set up makes
  // the test count as skipped, with its reason, instead of passed.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace vespra
