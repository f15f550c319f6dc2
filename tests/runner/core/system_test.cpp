/*
 * Checks how a system object keeps script variables and numbered state values, and how it records,
 * rewinds, saves and reloads them. Tests use a fixture that builds the system on fake scripts,
 * recording audio and scripted transitions, so what it asked of them can be compared afterwards.
 * The usual path is to load a profile, restart, change values, then rewind through the history or
 * pass the state through a document into the same or a second system. Values live in local and
 * global stores, while each history record holds the old values of what changed since it was
 * pushed. Several tests write stores or records directly to reach states the setters would not
 * produce.
 */
#include "runner/core/system.h"

#include "runner/core/xml.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/runner/tick_driver.h"
#include "tests/support/runner/xml_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vespra {
namespace {

using test_support::fake_scripts;
using test_support::k_step_transitions;
using test_support::recording_audio;
using test_support::tick_driver;

script_value integer(std::int32_t n) { return script_value::from_integer(n); }
script_value text(std::string_view s) { return script_value::from_string(shared_string(s)); }

// Builds a document in memory without going through any parser, so a test can give it a wrong
// kind, odd names or empty values. A name listed twice keeps its last value, because each pair is
// assigned into the map.
xml document(std::string_view kind, std::initializer_list<std::pair<const char*, script_value>> values) {
  xml d;
  d.kind = shared_string(kind);
  for (const auto& [name, value] : values) d.values[name] = value;
  return d;
}

// Through the document's bytes and back.
xml reread(const xml& d) {
  // A failed read is reported here, yet the test goes on with a default document rather than
  // reading an empty optional.
  std::optional<xml> back = test_support::reread(d);
  EXPECT_TRUE(back.has_value());
  return back.value_or(xml());
}

// The fakes are declared before the system because its initialiser uses them. Members are built in
// declaration order and destroyed in reverse, so the fakes also outlive the system.
class system_test : public ::testing::Test {
 protected:
  fake_scripts scripts;
  recording_audio audio;
  k_step_transitions transitions;
  system sys{test_support::fake_seams(scripts, audio, transitions)};

  // The profile must be loaded before the restart, since the restart takes its start script from
  // it. The start_script entry is written last and so replaces one passed in. A failed ASSERT here
  // leaves only this helper: the failure is recorded, but the calling test carries on.
  void start_with_profile(std::initializer_list<std::pair<const char*, script_value>> values) {
    xml profile = document("profile", values);
    profile.values["start_script"] = text("start.txt");
    ASSERT_TRUE(sys.load_profile(profile));
    ASSERT_TRUE(sys.restart());
  }
};

// A variable counts as global when the loaded profile names it. Writing such a variable updates
// both stores and marks the profile dirty, while any other write stays local and leaves the flag
// alone.
TEST_F(system_test, set_variable_writes_the_global_store_only_for_profile_variables) {
  start_with_profile({{"@7", integer(1)}, {"@B", text("b")}});
  struct variable_case {
    value_id id;
    bool global;
  };
  // Ids 7 and 10002 are the profile's "@7" and "@B"; 8 and 10003 are their neighbours, which the
  // profile does not name. The flag is cleared on each round so that an earlier global write
  // cannot satisfy a later check.
  for (const variable_case c : {variable_case{7, true}, {10002, true}, {8, false}, {10003, false}}) {
    sys.profile_dirty = false;
    sys.set_variable(c.id, integer(99));
    EXPECT_EQ(sys.get_variable(c.id), integer(99)) << c.id;
    EXPECT_EQ(find_value_by_id(sys.local_script, c.id), integer(99)) << c.id;
    EXPECT_EQ(sys.global_script.contains(c.id), c.global) << c.id;
    EXPECT_EQ(sys.profile_dirty, c.global) << c.id;
  }
  // The profile's variables win over what a load brings.
  sys.store_local_variable(7, integer(5));
  // The local store now holds 5 and the global one still 99, so the read shows that the global
  // value is preferred. The load below goes further: it puts 99 over the snapshot's 3 in the local
  // store itself.
  EXPECT_EQ(sys.get_variable(7), integer(99));
  ASSERT_TRUE(sys.load_snapshot(document("snapshot", {{"@7", integer(3)}})));
  EXPECT_EQ(find_value_by_id(sys.local_script, 7), integer(99));
}

TEST_F(system_test, a_profile_without_variables_makes_every_variable_local) {
  start_with_profile({});
  for (value_id id : {1, 9999, 10001}) sys.set_variable(id, integer(1));
  EXPECT_FALSE(sys.profile_dirty);
  EXPECT_TRUE(sys.global_script.empty());
}

// A record stores an old value once per id. Variable 1 goes 10, 11, 12 and the record keeps 10;
// variable 2 had no value, so it is recorded as empty, which tells a rewind to remove it. Erasing
// counts as a change too, but sel_count already has its 4 recorded and keeps it.
TEST_F(system_test, a_record_keeps_the_value_from_before_the_first_change) {
  start_with_profile({});
  sys.store_local_variable(1, integer(10));
  sys.set_integer_value(ids::sel_count, 4);
  sys.push_history();
  sys.store_local_variable(1, integer(11));
  sys.store_local_variable(1, integer(12));
  sys.store_local_variable(2, integer(1));
  sys.set_integer_value(ids::sel_count, 5);
  sys.erase_value(ids::sel_count);
  EXPECT_EQ(sys.script_history.front(), (value_store{{1, integer(10)}, {2, empty_value}}));
  EXPECT_EQ(sys.system_history.front().at(ids::sel_count), integer(4));
  EXPECT_FALSE(sys.local_system.contains(ids::sel_count));
}

// Whatever put the newest record in place, its first change of each id is
// the one it keeps, and a record changed from outside is honoured.
TEST_F(system_test, a_record_keeps_first_changes_whatever_made_it) {
  // Each case starts with variable 1 at 10, sel_count at 0 and one fresh record, then runs its
  // steps. The two stores are the expected contents of the newest script record and the newest
  // system record.
  struct record_case {
    const char* what;
    std::function<void(system&)> steps;
    value_store script, state;
  };
  const value_id far_script = 25000, far_state = 40000;
  const record_case cases[] = {
      {"two pushes",
       [](system& s) {
         // The 10 goes into the older record. After the second push the first change is 11 to 12,
         // so the newest record holds 11 and the move to 13 adds nothing.
         s.store_local_variable(1, integer(11));
         s.push_history();
         s.store_local_variable(1, integer(12));
         s.store_local_variable(1, integer(13));
       },
       {{1, integer(11)}},
       {}},
      {"rollback",
       [](system& s) {
         s.store_local_variable(1, integer(11));
         s.set_integer_value(ids::sel_count, 1);
         // The rewind puts back 10 and 0 and leaves an emptied record in place. The next changes
         // must be recorded afresh, giving 10 and 0 again; remembering that these ids were already
         // recorded would lose them.
         s.rollback(0);
         s.store_local_variable(1, integer(12));
         s.set_integer_value(ids::sel_count, 2);
         s.set_integer_value(ids::sel_count, 3);
       },
       {{1, integer(10)}},
       // The audio values are applied again after a rollback.
       {{ids::sel_count, integer(0)}, {ids::cd_audio_info, empty_value}, {ids::wave_audio_info, empty_value}}},
      {"dropped and pushed again",
       [](system& s) {
         s.store_local_variable(1, integer(11));
         // Dropping the history does not undo anything, so variable 1 is still 11 when the new
         // record starts and 11 is what it keeps.
         s.drop_history();
         s.push_history();
         s.store_local_variable(1, integer(12));
       },
       {{1, integer(11)}},
       {}},
      {"put in from outside, other size",
       [](system& s) {
         s.store_local_variable(1, integer(11));
         s.store_local_variable(2, integer(21));
         // The replacement record knows only variable 3. Variable 1 is therefore recorded again,
         // with its current 11, while variable 3 keeps the 0 put in by hand. Variable 2 is not
         // changed afterwards and stays out.
         s.script_history.assign(1, value_store{{3, integer(0)}});
         s.store_local_variable(1, integer(12));
         s.store_local_variable(3, integer(31));
       },
       {{1, integer(11)}, {3, integer(0)}},
       {}},
      {"grown from outside",
       [](system& s) {
         s.set_integer_value(ids::sel_count, 1);
         // The entry added by hand counts as the first change of sel_current, so setting it to 5
         // must not replace the -1. The record still keeps 0 for sel_count, taken before the entry
         // was added.
         s.system_history.front()[ids::sel_current] = integer(-1);
         s.set_integer_value(ids::sel_current, 5);
         s.set_integer_value(ids::sel_count, 2);
       },
       {},
       {{ids::sel_count, integer(0)}, {ids::sel_current, integer(-1)}}},
      {"ids past the usual ranges",
       [&](system& s) {
         // The second pass finds each id already holding 1. Had the first pass not been remembered
         // for a negative or very large id, that 1 would replace the empty old value.
         for (int n : {1, 2}) {
           s.store_local_variable(-5, integer(n));
           s.store_local_variable(far_script, integer(n));
           s.set_integer_value(far_state, n);
           s.set_integer_value(5, n);
         }
       },
       {{-5, empty_value}, {far_script, empty_value}},
       {{5, empty_value}, {far_state, empty_value}}},
  };
  for (const record_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same system serves all cases. The restart clears the local variables and the history, so
    // no case sees records left by the one before.
    start_with_profile({});
    sys.store_local_variable(1, integer(10));
    sys.set_integer_value(ids::sel_count, 0);
    sys.push_history();
    c.steps(sys);
    EXPECT_EQ(sys.script_history.front(), c.script);
    EXPECT_EQ(sys.system_history.front(), c.state);
  }
}

// Records are pushed at the front and the oldest fall off the back once there are a hundred. Round
// i pushes and then overwrites i - 1, so the newest record, from round 149, holds 148. The oldest
// one left is from round 50 and holds 49.
TEST_F(system_test, history_keeps_the_newest_hundred_records) {
  start_with_profile({});
  for (int i = 0; i < 150; ++i) {
    sys.push_history();
    sys.store_local_variable(1, integer(i));
  }
  ASSERT_EQ(sys.script_history.size(), 100u);
  ASSERT_EQ(sys.system_history.size(), 100u);
  EXPECT_EQ(sys.script_history.front().at(1), integer(148));
  EXPECT_EQ(sys.script_history.back().at(1), integer(49));
  sys.drop_history();
  EXPECT_TRUE(sys.script_history.empty());
  EXPECT_TRUE(sys.system_history.empty());
}

// The argument counts messages back from the current one: 0 returns to the start of the message in
// progress, 1 to the start of the one before. The record rewound to stays in the history, emptied,
// so that the message can be played again and recorded in it.
TEST_F(system_test, rollback_returns_to_the_start_of_a_message) {
  start_with_profile({});
  sys.store_local_variable(1, integer(0));
  sys.push_history();  // message A starts
  sys.store_local_variable(1, integer(1));
  sys.set_text_value(ids::message_text, "A");
  sys.push_history();  // message B starts
  sys.store_local_variable(1, integer(2));
  sys.set_text_value(ids::message_text, "B");

  // Undoing B's record restores variable 1 to 1 and the text to "A". Both records remain, the
  // newest now without script entries.
  EXPECT_TRUE(sys.rollback(0));
  EXPECT_EQ(sys.get_variable(1), integer(1));
  EXPECT_EQ(sys.message_text(0), "A");
  EXPECT_EQ(sys.script_history.size(), 2u);

  // B's record has nothing left to undo, so this step removes it and undoes A's, which brings
  // variable 1 back to 0.
  EXPECT_TRUE(sys.rollback(1));
  EXPECT_EQ(sys.get_variable(1), integer(0));
  EXPECT_EQ(sys.message_text(0), "");
  EXPECT_FALSE(sys.local_system.contains(ids::message_text));  // the empty old value is removed
  ASSERT_EQ(sys.script_history.size(), 1u);
  EXPECT_TRUE(sys.script_history.front().empty());

  // Nothing is left to rewind: the state stays, one empty record each.
  sys.store_local_variable(1, integer(7));
  // The store above left the old 0 in the record, but a negative count does not apply it, so 7
  // stays.
  EXPECT_TRUE(sys.rollback(-1));
  EXPECT_EQ(sys.get_variable(1), integer(7));
  EXPECT_TRUE(sys.rollback(5));
  ASSERT_EQ(sys.script_history.size(), 1u);
  ASSERT_EQ(sys.system_history.size(), 1u);
}

TEST_F(system_test, rollback_right_after_a_load_changes_nothing_but_the_loaded_state_effects) {
  start_with_profile({});
  ASSERT_TRUE(sys.load_snapshot(document("snapshot", {{"@1", integer(4)}, {"system_mode", integer(4)}})));
  // Cleared so that the flags checked at the end can only have been raised by the rollback, not by
  // the load.
  sys.screen_dirty = sys.text_dirty = false;
  const value_store script = sys.local_script, state = sys.local_system;
  EXPECT_TRUE(sys.rollback(0));
  EXPECT_EQ(sys.local_script, script);
  EXPECT_EQ(sys.local_system, state);
  EXPECT_EQ(sys.script_history.size(), 1u);
  EXPECT_EQ(sys.system_history.size(), 1u);
  // Only the audio re-application has written since: it erased absent values.
  EXPECT_TRUE(sys.script_history.front().empty());
  EXPECT_EQ(sys.system_history.front(),
            (value_store{{ids::cd_audio_info, empty_value}, {ids::wave_audio_info, empty_value}}));
  EXPECT_TRUE(sys.screen_dirty && sys.text_dirty);
}

// Index 0 is the newest record and higher numbers go back in time. An index past the oldest
// record, or a negative one, reads as an empty string.
TEST_F(system_test, history_text_reads_the_back_log_line_of_a_record) {
  start_with_profile({});
  sys.push_history();
  sys.set_integer_value(ids::message_frame_count, 1);
  sys.set_text_value(ids::message_text, "one");
  sys.record_backlog_line();
  sys.push_history();
  sys.set_text_value(ids::message_text, "two");
  sys.record_backlog_line();
  EXPECT_EQ(sys.history_text(0), "two");
  EXPECT_EQ(sys.history_text(1), "one");
  EXPECT_EQ(sys.history_text(2), "");
  EXPECT_EQ(sys.history_text(-1), "");
}

// Groups of values sit side by side in one id range, so an unchecked index would read a
// neighbour's value.
TEST_F(system_test, getters_guard_their_group_index) {
  start_with_profile({});
  // Index 100, and 1000 for stack_info, is filled on purpose: a getter that skipped its range
  // check would find "x" there instead of an empty string.
  for (value_id base : {ids::message_text, ids::message_info, ids::sel_info, ids::image_info})
    for (int i : {0, 99, 100}) sys.set_text_value(base + i, "x");
  for (int i : {0, 999, 1000}) sys.set_text_value(ids::stack_info + i, "x");
  // Written straight into the global store, because the setters refuse configuration ids in debug
  // builds.
  sys.global_system[ids::meswin_info] = text("m");
  sys.global_system[ids::meswin_info + 99] = text("m");
  struct getter_case {
    const char* name;
    shared_string (system::*get)(std::int32_t) const;
    std::int32_t limit;
  };
  const getter_case cases[] = {
      {"message_text", &system::message_text, 100},   {"message_info", &system::message_info_text, 100},
      {"sel_info", &system::sel_info_text, 100},      {"image_info", &system::image_info_text, 100},
      {"stack_info", &system::stack_info_text, 1000}, {"meswin_info", &system::meswin_info_text, 100},
  };
  for (const getter_case& c : cases) {
    EXPECT_FALSE((sys.*c.get)(0).empty()) << c.name;
    EXPECT_FALSE((sys.*c.get)(c.limit - 1).empty()) << c.name;
    EXPECT_TRUE((sys.*c.get)(c.limit).empty()) << c.name;
    EXPECT_TRUE((sys.*c.get)(-1).empty()) << c.name;
  }
  // A number stored as text is still read as an integer, so "640" gives 640. Absent values read as
  // 0 or as an empty string.
  sys.global_system[ids::sys_width] = text("640");
  sys.set_colour_value(ids::message_subcolor, packed_colour(1, 2, 3));
  EXPECT_EQ(sys.sys_width(), 640);
  EXPECT_EQ(sys.sys_height(), 0);
  EXPECT_EQ(sys.message_subcolor(), packed_colour(1, 2, 3).word());
  EXPECT_EQ(sys.sel_defcolor(), 0);
  EXPECT_EQ(sys.start_script(), "start.txt");
  EXPECT_EQ(sys.cd_drive(), "");
}

// The kind is compared exactly, including case, and is checked before anything is stored. A
// refused load must leave variables, profile values and read flags as they were.
TEST_F(system_test, documents_of_another_kind_are_refused_and_change_nothing) {
  start_with_profile({{"@1", integer(1)}});
  sys.store_local_variable(2, integer(2));
  const value_store script = sys.local_script, global = sys.global_script;
  for (const char* kind : {"profile", "readflag", "", "Snapshot"})
    EXPECT_FALSE(sys.load_snapshot(document(kind, {{"@2", integer(5)}}))) << kind;
  for (const char* kind : {"snapshot", "readflag", "PROFILE"})
    EXPECT_FALSE(sys.load_profile(document(kind, {{"@1", integer(5)}}))) << kind;
  for (const char* kind : {"snapshot", "profile"})
    EXPECT_FALSE(sys.load_read_flags(document(kind, {{"a.txt", text("1")}}))) << kind;
  EXPECT_EQ(sys.local_script, script);
  EXPECT_EQ(sys.global_script, global);
  EXPECT_EQ(sys.read_flags.index_of("a.txt"), -1);
}

// Names are derived from ids: 1 becomes "@1" and 10001 becomes "@A", while 10000, 19999 and 25000
// have no letter and are written as numbers. Storing id + 1 as the value shows up any two ids that
// got mixed up on the way.
TEST_F(system_test, script_variables_without_a_name_survive_snapshots_and_profiles) {
  start_with_profile({});
  for (value_id id : {0, 1, 10000, 10001, 19999, 25000}) sys.store_local_variable(id, integer(id + 1));
  sys.set_text_value(ids::sel_info, "entry");
  xml snap;
  ASSERT_TRUE(sys.save_snapshot(snap));
  for (const char* name : {"@0", "@1", "@10000", "@A", "@19999", "@25000"})
    EXPECT_TRUE(snap.values.contains(name)) << name;
  EXPECT_FALSE(snap.values.contains(""));
  EXPECT_EQ(snap.values.at("stack_count"), integer(1));

  system other{test_support::fake_seams(scripts, audio, transitions)};
  ASSERT_TRUE(other.load_snapshot(reread(snap)));
  for (value_id id : {0, 1, 10000, 10001, 19999, 25000})
    EXPECT_EQ(find_value_by_id(other.local_script, id), integer(id + 1)) << id;
  EXPECT_EQ(other.local_integer(ids::stack_count), 1);
  EXPECT_EQ(other.sel_info_text(0), "entry");
  // Every name in the snapshot was turned back into an id, so nothing fell through to the store
  // for unknown names.
  EXPECT_TRUE(other.local_named.empty());

  sys.global_script = {{0, integer(1)}, {10000, integer(2)}, {25000, integer(3)}, {10026, integer(4)}};
  xml profile;
  ASSERT_TRUE(sys.save_profile(profile));
  ASSERT_TRUE(other.load_profile(reread(profile)));
  EXPECT_EQ(other.global_script, sys.global_script);
  EXPECT_FALSE(other.global_system.contains(ids::stack_count));
}

// System names are matched with their case, so "System_Mode" is unknown, is kept under its name
// and does not touch the mode. Variable letters are not: "@x" is taken as id 10024 and saved again
// as "@X".
TEST_F(system_test, names_without_id_go_to_the_named_stores_and_come_back) {
  start_with_profile({});
  ASSERT_TRUE(sys.load_snapshot(document("snapshot", {{"System_Mode", integer(4)}, {"@x", integer(1)}})));
  EXPECT_EQ(sys.local_named.at("System_Mode"), integer(4));
  EXPECT_EQ(sys.mode(), 0);
  EXPECT_EQ(find_value_by_id(sys.local_script, 10024), integer(1));
  xml snap;
  sys.save_snapshot(snap);
  EXPECT_EQ(snap.values.at("System_Mode"), integer(4));
  EXPECT_EQ(snap.values.at("@X"), integer(1));

  ASSERT_TRUE(sys.load_profile(document("profile", {{"Font_Name", text("f")}, {"font_name", text("g")}})));
  EXPECT_EQ(sys.global_named.at("Font_Name"), text("f"));
  EXPECT_EQ(sys.font_name(), "g");
  xml profile;
  sys.save_profile(profile);
  EXPECT_EQ(profile.kind, "profile");
  EXPECT_EQ(profile.version, "1.0");
  // The start_script of the first profile is gone, which shows that loading a profile replaces the
  // global values instead of merging into them.
  EXPECT_EQ(profile.values.size(), 2u);
}

// An empty value means the same as an absent one, so it is skipped when saving and again when
// loading, in the numbered and the named stores alike.
TEST_F(system_test, empty_values_are_not_saved_and_absent_after_a_load) {
  start_with_profile({});
  sys.store_local_variable(3, script_value::empty());
  sys.set_value(ids::sel_count, script_value::empty());
  sys.local_named["other"] = script_value::empty();
  xml snap;
  sys.save_snapshot(snap);
  EXPECT_FALSE(snap.values.contains("@3"));
  EXPECT_FALSE(snap.values.contains("sel_count"));
  EXPECT_FALSE(snap.values.contains("other"));

  ASSERT_TRUE(
      sys.load_snapshot(document("snapshot", {{"@3", script_value::empty()}, {"other", script_value::empty()}})));
  EXPECT_FALSE(sys.local_script.contains(3));
  EXPECT_TRUE(sys.local_named.empty());
}

// Fixes the exact bytes of a saved snapshot: CRLF line ends, values sorted by name, colours
// outside 0 to 255 written unchanged. Any change to the writer that alters saved files shows up
// here.
TEST_F(system_test, golden_snapshot_bytes) {
  start_with_profile({});
  sys.push_history();
  sys.store_local_variable(1, integer(42));
  // The second byte of the character equals an ASCII backslash and must pass through untouched,
  // while the angle brackets after it are escaped.
  sys.store_local_variable(10001, text("\x95\x5C<x>"));
  sys.set_colour_value(ids::message_subcolor, packed_colour(-1, 0, 511));
  sys.set_boolean_value(ids::prompt_visible, true);
  sys.set_text_value(ids::image_info, "c(RGB(0,0,0))");
  sys.push_history();  // the snapshot holds the state as of here
  // Both changes come after the push, so the save takes their old values from the newest record:
  // variable 1 is written as 42, and image_info1, which was absent, is left out.
  sys.store_local_variable(1, integer(43));
  sys.set_text_value(ids::image_info + 1, "l(\"bg.bmp\")");
  xml snap;
  ASSERT_TRUE(sys.save_snapshot(snap));
  // Fixed values keep the expected bytes the same on every run.
  snap.date = "2026-12-16";
  snap.time = "19:30:00";
  snap.info = "slot";
  file_data f;
  ASSERT_TRUE(snap.sav(f));
  EXPECT_EQ(f.view(),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
            "<vespra>\r\n"
            "<kind>snapshot</kind>\r\n"
            "<date>2026-12-16</date>\r\n"
            "<time>19:30:00</time>\r\n"
            "<info>slot</info>\r\n"
            "<values version=\"1.0\">\r\n"
            "<value name=\"@1\" type=\"integer\">42</value>\r\n"
            "<value name=\"@A\" type=\"string\">\x95\x5C&lt;x&gt;</value>\r\n"
            "<value name=\"image_info0\" type=\"string\">c(RGB(0,0,0))</value>\r\n"
            "<value name=\"message_subcolor\" type=\"color\">RGB(-1,0,511)</value>\r\n"
            "<value name=\"prompt_visible\" type=\"boolean\">TRUE</value>\r\n"
            "<value name=\"stack_count\" type=\"integer\">1</value>\r\n"
            "<value name=\"stack_info0\" type=\"string\">&quot;start.txt&quot;,-1,1,1</value>\r\n"
            "</values>\r\n"
            "</vespra>\r\n");
}

// Counts read from a snapshot may be far larger than the groups they describe. Walking a group
// must stop at its 100 entries, or it would run on into the values of the next one.
TEST_F(system_test, huge_loaded_counts_stay_inside_their_groups) {
  start_with_profile({});
  ASSERT_TRUE(sys.load_snapshot(document("snapshot", {{"message_frame_count", integer(1000000000)},
                                                      {"sel_count", integer(950)},
                                                      {"message_text0", text("a\\c(1,2,3)b\nc")},
                                                      {"message_text99", text("z")},
                                                      {"message_info0", text("1,2,3,RGB(0,0,0)")},
                                                      {"image_info0", text("c(RGB(1,1,1))")},
                                                      {"sel_info0", text("entry")}})));
  sys.record_backlog_line();
  // Frame 0 loses its colour code and its line break becomes " / ", giving "ab / c". The loop adds
  // separators for the empty frames 1 to 98, and the last one belongs to frame 99, which holds
  // "z".
  std::string line = "ab / c";
  for (int i = 1; i < 99; ++i) line += " : ";
  EXPECT_EQ(sys.history_text(0), line + " : z");
  // With sel_count at 950 the clearing would reach past sel_info if it trusted the count. The
  // message_info and image_info entries must survive, while both ends of the message texts are
  // cleared.
  sys.clear_selection();
  EXPECT_EQ(sys.message_info_text(0), "1,2,3,RGB(0,0,0)");
  EXPECT_EQ(sys.image_info_text(0), "c(RGB(1,1,1))");
  EXPECT_EQ(sys.sel_info_text(0), "");
  EXPECT_EQ(sys.message_text(0), "");
  EXPECT_EQ(sys.message_text(99), "");
  EXPECT_FALSE(sys.local_system.contains(ids::message_frame_count));
}

// The stack is rebuilt from at most 1000 entries whatever the count says. The document offers
// 1001, so the last is not read, and an entry that cannot be parsed is dropped without failing the
// load.
TEST_F(system_test, a_huge_loaded_stack_count_rebuilds_at_most_a_thousand_levels) {
  start_with_profile({});
  xml snap = document("snapshot", {{"stack_count", integer(2000000000)}});
  for (int i = 0; i < 1001; ++i) snap.values["stack_info" + std::to_string(i)] = text("\"s.txt\",-1,1,1");
  snap.values["stack_info5"] = text("broken");
  // Removes what the restart logged, so that the count below covers only the levels created by the
  // load.
  scripts.events.clear();
  ASSERT_TRUE(sys.load_snapshot(snap));
  EXPECT_EQ(sys.interpreter_stack.size(), 999u);  // 1000 entries read, one of them dropped
  EXPECT_EQ(scripts.events.size(), 999u);
}

// Three levels, a pending jump, a variable and a history record are set up first, since each would
// leak into the new run if the restart missed it. The saved stack entries must shrink along with
// the stack itself.
TEST_F(system_test, restart_leaves_the_start_script_as_the_only_level) {
  start_with_profile({});
  sys.store_local_variable(1, integer(1));
  sys.perform_gosub("sub.txt", -1, 1, 1, {});
  sys.perform_gosub("msg.txt", 3, 1, 1, {});
  sys.request_jump(jump_goto, "x.txt", -1, 1, 1, "_l");
  sys.push_history();
  ASSERT_EQ(sys.interpreter_stack.size(), 3u);
  ASSERT_TRUE(sys.restart());
  ASSERT_EQ(sys.interpreter_stack.size(), 1u);
  EXPECT_EQ(sys.interpreter_stack[0]->file(), "start.txt");
  EXPECT_EQ(sys.jump.kind, jump_none);
  EXPECT_EQ(sys.local_integer(ids::stack_count), 1);
  EXPECT_EQ(sys.stack_info_text(0), "\"start.txt\",-1,1,1");
  EXPECT_EQ(sys.stack_info_text(1), "");
  EXPECT_TRUE(sys.script_history.empty());
  EXPECT_FALSE(sys.local_script.contains(1));
}

// The loop flag is the third number of the CD text and the second of the wave text. Looping
// entries are played again after a load; empty or unreadable text stops the channel, so audio from
// before the load does not go on.
TEST_F(system_test, a_load_brings_back_only_the_looping_audio) {
  start_with_profile({});
  struct audio_case {
    const char* cd;
    const char* wave;
    std::vector<std::string> calls;
  };
  const audio_case cases[] = {
      {"3,5,1", "0,1,\"bgm.wav\"", {"cd_play 3 5 1", "wave_play bgm.wav 1"}},
      {"", "", {"cd_stop", "wave_stop"}},
      {"junk", "junk", {"cd_stop", "wave_stop"}},
  };
  for (const audio_case& c : cases) {
    audio.calls.clear();
    ASSERT_TRUE(
        sys.load_snapshot(document("snapshot", {{"cd_audio_info", text(c.cd)}, {"wave_audio_info", text(c.wave)}})));
    EXPECT_EQ(audio.calls, c.calls) << c.cd;
  }
  // A track and a sound that do not loop are not kept in the state: a load
  // made while they played does not start them again.
  sys.set_cd_audio_info("3,5,0");
  sys.set_wave_audio_info("0,0,\"se.wav\"");
  xml snap;
  sys.save_snapshot(snap);
  // The setters above may have logged calls of their own, so the log is emptied before the load
  // that is being checked.
  audio.calls.clear();
  ASSERT_TRUE(sys.load_snapshot(reread(snap)));
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"cd_stop", "wave_stop"}));
}

// A save made in the middle of a message must equal one made at its start, because the record
// undoes what the message has done so far. Variable 5 tells the stages apart: 1 before the
// message, 100 inside it and 2 after the return.
TEST_F(system_test, a_snapshot_taken_mid_message_loads_back_to_the_start_of_that_message) {
  xml profile = document("profile", {{"start_script", text("start.txt")}});
  scripts.set("start.txt", {
                               [](system& s) {
                                 s.set_text_value(ids::prompt_info, "1,10,20");
                                 s.store_local_variable(5, integer(1));
                               },
                               [](system& s) { s.request_jump(jump_gosub, "msg.txt", 1, 1, 1, {}); },
                               [](system& s) { s.store_local_variable(5, integer(2)); },
                           });
  xml at_push;
  scripts.set("msg.txt",
              {
                  [&at_push](system& s) {
                    // Only the first run fills the reference copy. The step is copied along with
                    // the scripts below and still refers to the same document, so the resumed run
                    // passes here too and must not overwrite it.
                    if (at_push.kind.empty()) s.save_snapshot(at_push);
                  },
                  [](system& s) {
                    s.store_local_variable(5, integer(100));
                    s.add_message_text("Hello", false);
                  },
                  [](system& s) { s.wait_message(); },
              },
              1);
  ASSERT_TRUE(sys.load_profile(profile));
  ASSERT_TRUE(sys.restart());
  tick_driver driver(sys);
  ASSERT_TRUE(driver.run_until([&] { return sys.mode() == mode_prompt; }, 50));
  EXPECT_EQ(sys.message_text(0), "Hello");
  ASSERT_EQ(sys.script_history.size(), 1u);
  ASSERT_EQ(at_push.values.at("stack_count"), integer(2));
  xml mid;
  sys.save_snapshot(mid);

  // A copy gives the second system the same scripts but its own event log, which then shows only
  // the levels that the load creates.
  fake_scripts other_scripts = scripts;
  other_scripts.events.clear();
  system loaded{test_support::fake_seams(other_scripts, audio, transitions)};
  ASSERT_TRUE(loaded.load_profile(profile));
  ASSERT_TRUE(loaded.load_snapshot(reread(mid)));
  xml again;
  loaded.save_snapshot(again);
  // The back-log line of the message rides along in the record's entries.
  again.values.erase("next_message_text");
  EXPECT_EQ(again.values, at_push.values);
  EXPECT_EQ(loaded.get_variable(5), integer(1));
  EXPECT_EQ(other_scripts.events, (std::vector<std::string>{"create start.txt -1 3 1", "create msg.txt 1 1 1"}));

  // It goes on from the start of the message.
  tick_driver resumed(loaded);
  ASSERT_TRUE(resumed.run_until([&] { return loaded.mode() == mode_prompt; }, 50));
  EXPECT_EQ(loaded.message_text(0), "Hello");
  EXPECT_EQ(loaded.get_variable(5), integer(100));
  // Leaving the prompt lets the message script end. Control returns to start.txt, whose third step
  // stores 2, so the rebuilt caller level really resumes where it should.
  loaded.set_mode(mode_run);
  resumed.run_for(5);
  EXPECT_EQ(loaded.get_variable(5), integer(2));
}

// The second system looks the index up by file name rather than reusing the first one's number,
// since the document identifies scripts by name.
TEST_F(system_test, read_flags_go_through_their_documents) {
  start_with_profile({});
  const std::int32_t index = sys.read_flags.index_for("msg.txt");
  sys.read_flags.set(index, 3, true);
  xml flags;
  ASSERT_TRUE(sys.save_read_flags(flags));
  EXPECT_EQ(flags.kind, "readflag");
  system other{test_support::fake_seams(scripts, audio, transitions)};
  ASSERT_TRUE(other.load_read_flags(reread(flags)));
  EXPECT_TRUE(other.read_flags.test(other.read_flags.index_of("msg.txt"), 3));
}

#ifndef NDEBUG
// The refusal ends the process, so EXPECT_DEATH runs the call in a child process and looks for
// "configuration" in its error output. With NDEBUG defined the test is not built at all.
TEST_F(system_test, set_value_refuses_configuration_ids_in_debug_builds) {
  EXPECT_DEATH(sys.set_integer_value(ids::text_speed, 1), "configuration");
}
#endif

}  // namespace
}  // namespace vespra
