/*
 * Feeds short event texts to parse_headless_events and checks the list or the error that comes
 * back. A line holds a time, an event word and its arguments; the result is either events with an
 * empty error, or an error that names the line and no events. Further tests tie the parser to the
 * key table, so that a name listed there can be written in an event file, and check the words that
 * are read as a plainer event.
 */
#include "runner/app/headless_events.h"

#include "runner/app/key_table.h"

#include <gtest/gtest.h>

namespace vespra {
namespace {

// The comment and the blank line yield nothing, so eleven lines give nine events. Two events may
// share a time, and a carriage return before the line feed is no part of the last word: the move
// still gives y as -4.
TEST(headless_events, every_kind_in_file_order) {
  const auto r = parse_headless_events(
      "# comment\n"
      "\n"
      "0 key alt+enter\n"
      "10 keyup shift+ctrl+left\n"
      "10 move 3 -4\r\n"
      "20 click 5 6\n"
      "20 rclick 7 8\n"
      "30 wheel -2\n"
      "40 cd_end\n"
      "50 show value full_screen\n"
      "60 close\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.events.size(), 9u);
  EXPECT_EQ(r.events[0].kind, headless_event_kind::key);
  EXPECT_EQ(r.events[0].key, "enter");
  EXPECT_TRUE(r.events[0].alt);
  EXPECT_FALSE(r.events[0].shift);
  EXPECT_EQ(r.events[1].kind, headless_event_kind::keyup);
  EXPECT_TRUE(r.events[1].shift && r.events[1].ctrl && !r.events[1].alt);
  EXPECT_EQ(r.events[1].key, "left");
  EXPECT_EQ(r.events[2].kind, headless_event_kind::move);
  EXPECT_EQ(r.events[2].y, -4);
  EXPECT_EQ(r.events[3].kind, headless_event_kind::click);
  EXPECT_EQ(r.events[4].kind, headless_event_kind::rclick);
  EXPECT_EQ(r.events[4].x, 7);
  EXPECT_EQ(r.events[5].kind, headless_event_kind::wheel);
  // The wheel has a single number, which is kept in x.
  EXPECT_EQ(r.events[5].x, -2);
  EXPECT_EQ(r.events[6].kind, headless_event_kind::cd_end);
  EXPECT_EQ(r.events[7].kind, headless_event_kind::show_value);
  EXPECT_EQ(r.events[7].name, "full_screen");
  EXPECT_EQ(r.events[8].kind, headless_event_kind::close);
  EXPECT_EQ(r.events[8].ms, 60);
}

TEST(headless_events, a_bad_line_is_named_and_keeps_no_event) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"10 close\n5 close\n", "line 2: time goes back"},
      {"x close\n", "line 1: bad time x"},
      {"-1 close\n", "line 1: bad time -1"},
      {"1\n", "line 1: no event"},
      {"1 key f1\n", "line 1: bad key"},
      {"1 key meta+enter\n", "line 1: bad key"},
      {"1 key\n", "line 1: bad key"},
      {"1 click 1\n", "line 1: bad position"},
      {"1 move 1 y\n", "line 1: bad position"},
      {"1 wheel 99999999999\n", "line 1: bad wheel"},
      {"1 close now\n", "line 1: extra words"},
      {"1 show full_screen\n", "line 1: bad show"},
      {"# c\n1 jump\n", "line 2: unknown event jump"},
  };
  for (const auto& c : cases) {
    const auto r = parse_headless_events(c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_TRUE(r.events.empty()) << c.text;
  }
}

TEST(headless_events, every_key_name_parses) {
  // Walks the table itself, so a key added there is tried here without a new case.
  for (const auto& named : key_names()) {
    const auto r = parse_headless_events("0 key " + std::string(named.name) + "\n");
    ASSERT_EQ(r.error, "") << named.name;
    EXPECT_EQ(r.events.at(0).key, named.name);
  }
}

}  // namespace
}  // namespace vespra

namespace vespra {
namespace {

TEST(headless_events, double_clicks_focus_loss_and_keypad_read_as_the_plain_events) {
  struct row {
    const char* line;
    headless_event_kind kind;
    std::string key;
    std::int32_t x, y;
  };
  // A double click comes out as one plain click at the same place, and losing the focus as the
  // release of ctrl.
  const row rows[] = {
      {"5 dclick 10 20", headless_event_kind::click, "", 10, 20},
      {"5 rdclick 30 40", headless_event_kind::rclick, "", 30, 40},
      {"5 focus_out", headless_event_kind::keyup, "ctrl", 0, 0},
  };
  for (const auto& r : rows) {
    const auto result = parse_headless_events(std::string(r.line) + "\n");
    ASSERT_EQ(result.error, "") << r.line;
    const auto& e = result.events.at(0);
    EXPECT_EQ(e.kind, r.kind) << r.line;
    EXPECT_EQ(e.key, r.key) << r.line;
    EXPECT_EQ(e.x, r.x) << r.line;
    EXPECT_EQ(e.y, r.y) << r.line;
  }
  EXPECT_EQ(parse_headless_events("5 focus_out now\n").error, "line 1: extra words");
  const std::pair<const char*, runner_key> keypad[] = {
      {"numpad_enter", runner_key::enter},       {"numpad_up", runner_key::up},
      {"numpad_down", runner_key::down},         {"numpad_left", runner_key::left},
      {"numpad_right", runner_key::right},       {"numpad_pageup", runner_key::pageup},
      {"numpad_pagedown", runner_key::pagedown}, {"numpad_home", runner_key::home},
      {"numpad_end", runner_key::end},           {"numpad_delete", runner_key::del},
  };
  for (const auto& [name, key] : keypad) EXPECT_EQ(key_by_name(name), key) << name;
}

}  // namespace
}  // namespace vespra
