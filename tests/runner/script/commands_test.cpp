/*
 * Calls script commands directly, without running a script, and checks what they leave in the
 * system: stored values, mode, pending jump, layer descriptors, dirty flags, recorded audio calls
 * and log lines. The fixture connects one system to fakes and offers run, which looks a keyword up
 * in the registry and executes it with ready-made arguments. A command does not jump itself but
 * leaves a request in sys.jump, so tests of goto and gosub read it there. The rows of a table
 * share one system, so state that a row alters is put back between rows.
 */
#include "runner/core/file_serializer.h"
#include "runner/core/system.h"
#include "runner/core/tumult_exception.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/script/func.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/runner/mkpack.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vespra;
using test_support::fake_scripts;
using test_support::k_step_transitions;
using test_support::recording_audio;

script_value integer(std::int32_t n) { return script_value::from_integer(n); }
script_value text(const char* s) { return script_value::from_string(s); }
script_value colour(int r, int g, int b) { return script_value::from_colour(packed_colour(r, g, b)); }

// The members are declared in order of dependence: the system holds on to the fakes, and caller to
// the system, so each is built after what it needs and destroyed before it.
class commands_test : public ::testing::Test {
 protected:
  fake_scripts scripts;
  recording_audio audio;
  k_step_transitions transitions;
  // Qualified because the using-directive above would otherwise make `system` ambiguous with the C
  // library function of that name.
  vespra::system sys{test_support::fake_seams(scripts, audio, transitions)};
  // Stands for the running script: -1 means that it runs script text and not a numbered message,
  // and 1, 1 are line and column.
  interpreter caller{sys, "script.txt", -1, 1, 1};
  test_support::log_capture log;

  // Tests that call sys.reset() in a loop call this again to put the settings back. Later
  // expectations rely on the values: skip speed 1 lets waits and effects run, effect step 1 is the
  // plain unit of an effect's wait, and font size 28 is the line height of selection items.
  void SetUp() override {
    sys.global_system[ids::start_script] = text("script.txt");
    sys.global_system[ids::start_label] = text("_start");
    sys.global_system[ids::skip_speed] = integer(1);
    sys.global_system[ids::effect_step] = integer(1);
    sys.global_system[ids::font_size] = integer(28);
  }
  void TearDown() override { file_serializer::instance().clear(); }

  // Uses EXPECT_NE, as the fatal ASSERT_NE can't stand in a function that returns a value. A
  // missing keyword is therefore reported and answered with an empty value instead of a call
  // through null.
  script_value run(const char* keyword, const parameter_list& args, interpreter& in) {
    func* command = command_registry::instance().find(keyword);
    EXPECT_NE(command, nullptr) << keyword;
    return command ? command->execute(sys, in, args) : script_value();
  }
  script_value run(const char* keyword, const parameter_list& args = {}) { return run(keyword, args, caller); }
  // Settings go to the global store, so they don't disturb tests that compare snapshots of
  // local_system.
  void config(value_id id, std::int32_t n) { sys.global_system[id] = integer(n); }
  std::string layer(std::int32_t n) const { return sys.image_info_text(n).str(); }
};

TEST_F(commands_test, the_registry_files_52_keywords_and_finds_them_without_case_and_one_hash) {
  const command_registry& registry = command_registry::instance();
  // Equal pointers mean the same registered command. One leading '#' is dropped before the lookup,
  // so "##goto" still begins with '#' and "#" leaves an empty name; neither is found. "wai" is a
  // command of its own and not a prefix match, and "waitx" shows that longer words don't match
  // either.
  EXPECT_EQ(registry.find("WAIT"), registry.find("wait"));
  EXPECT_EQ(registry.find("#Wait"), registry.find("wait"));
  EXPECT_EQ(registry.find("#GoTo")->name(), "goto");
  EXPECT_NE(registry.find("wai"), registry.find("wait"));
  EXPECT_EQ(registry.find("##goto"), nullptr);
  EXPECT_EQ(registry.find("#"), nullptr);
  EXPECT_EQ(registry.find(""), nullptr);
  EXPECT_EQ(registry.find("waitx"), nullptr);
  const char* keywords[] = {"alphablt",
                            "blt",
                            "breakapp",
                            "cddaready",
                            "clr",
                            "clrsavetmp",
                            "clrsavetmpex",
                            "createimage",
                            "createtextf",
                            "end",
                            "fillclr",
                            "gosub",
                            "goto",
                            "if",
                            "inputbox2",
                            "loadimage",
                            "loadtextf",
                            "locatef",
                            "messagebox",
                            "monofill",
                            "mouseclickeventex",
                            "mouseclickwait",
                            "openplaymcicdda",
                            "paint",
                            "painttextbuffer",
                            "playwave",
                            "printtextf",
                            "resumeload",
                            "resumesave",
                            "return",
                            "selectcolor",
                            "selectex",
                            "setdefaultcolor",
                            "setmessagelength",
                            "setrectwaiticon",
                            "settextprintf",
                            "settextspeedf",
                            "settexttype",
                            "settextwaitpos",
                            "startload",
                            "stopload",
                            "stopmcicdda",
                            "stopmciwave",
                            "stopsave",
                            "systemload",
                            "systemsave",
                            "textbuffer",
                            "transfade",
                            "transfill",
                            "wai",
                            "wait",
                            "wipe"};
  // Counts the list above and not the registry: a command added there must be added here by hand
  // to be covered.
  EXPECT_EQ(std::size(keywords), 52u);
  for (const char* k : keywords) {
    func* command = registry.find(k);
    ASSERT_NE(command, nullptr) << k;
    EXPECT_EQ(command->name(), k);
  }
}

TEST_F(commands_test, one_argument_short_writes_the_too_few_line_ends_with_code_2_and_changes_nothing) {
  struct row {
    const char* keyword;
    std::size_t minimum;
    const char* line;
  };
  // The lines are compared as they stand, with their uneven wording: mouseclickwait lacks "func",
  // and monofill and transfill are written as two words.
  const row rows[] = {
      {"goto", 1, "error : func goto::execute - too few params\n"},
      {"gosub", 1, "error : func gosub::execute - too few params\n"},
      {"if", 1, "error : func if::execute - too few params\n"},
      {"wait", 1, "error : func wait::execute - too few params\n"},
      {"wai", 1, "error : func wai::execute - too few params\n"},
      {"mouseclickwait", 1, "error : mouseclickwait::execute - too few params\n"},
      {"openplaymcicdda", 3, "error : func openplaymcicdda::execute - too few params\n"},
      {"playwave", 1, "error : func playwave::execute - too few params\n"},
      {"loadtextf", 1, "error : func loadtextf::execute - too few params\n"},
      {"printtextf", 1, "error : func printtextf::execute - too few params\n"},
      {"locatef", 3, "error : func locatef::execute - too few params\n"},
      {"setmessagelength", 2, "error : func setmessagelength::execute - too few params\n"},
      {"setdefaultcolor", 2, "error : func setdefaultcolor::execute - too few params\n"},
      {"settextspeedf", 2, "error : func settextspeedf::execute - too few params\n"},
      {"textbuffer", 1, "error : func textbuffer::execute - too few params\n"},
      {"selectcolor", 1, "error : func selectcolor::execute - too few params\n"},
      {"loadimage", 2, "error : func loadimage::execute - too few params\n"},
      {"clr", 1, "error : func clr::execute - too few params\n"},
      {"fillclr", 2, "error : func fillclr::execute - too few params\n"},
      {"blt", 4, "error : func blt::execute - too few params\n"},
      {"alphablt", 5, "error : func alphablt::execute - too few params\n"},
      {"monofill", 6, "error : func mono fill::execute - too few params\n"},
      {"transfill", 6, "error : func trans fill::execute - too few params\n"},
      {"transfade", 9, "error : func transfade::execute - too few params\n"},
      {"wipe", 4, "error : func wipe::execute - too few params\n"},
  };
  EXPECT_EQ(std::size(rows), 25u);
  // Gives layer 1 and the mode a known content, so that a command acting on them before its count
  // check would show up in the comparison.
  sys.set_text_value(ids::image_info + 1, "c(RGB(1,2,3))");
  sys.set_integer_value(ids::system_mode, mode_run);
  for (const row& r : rows) {
    SCOPED_TRACE(r.keyword);
    const value_store before = sys.local_system;
    const value_store before_script = sys.local_script;
    log.clear();
    // One argument fewer than the minimum, so commands with a minimum of 1 get none. The arguments
    // are integers even where a name or colour is due, so the count has to be checked before the
    // kinds.
    const parameter_list args(r.minimum - 1, integer(1));
    try {
      run(r.keyword, args);
      ADD_FAILURE() << "no exception";
    } catch (const tumult_exception& e) {
      EXPECT_EQ(e.code(), 2);
    }
    EXPECT_EQ(log.text(), r.line);
    EXPECT_EQ(sys.local_system, before);
    EXPECT_EQ(sys.local_script, before_script);
    EXPECT_EQ(sys.jump.kind, jump_none);
    EXPECT_TRUE(audio.calls.empty());
  }
}

TEST_F(commands_test, flow_audio_and_system_commands) {
  struct row {
    const char* what;
    std::int32_t skip;
    std::int32_t skip_speed;
    const char* keyword;
    parameter_list args;
    std::int32_t mode;       // "system_mode" after
    std::int32_t wait_time;  // "wait_time" after
    std::string wave_info;
    std::string cd_info;
    std::vector<std::string> audio_calls;
  };
  // A wait of 0 or less, or one skipped at speed 2 or higher, leaves the mode alone; at speed 1
  // skipping doesn't shorten it. The loop argument is kept as written in the info text but reaches
  // the player as 0 or 1: a 2 is stored as 3,5,2 and played as 3 5 1. Without a loop no info is
  // stored, and a first argument of 0 stops the CD.
  const row rows[] = {
      {"wait(300)", 0, 1, "wait", {integer(300)}, mode_wait, 300, "", "", {}},
      {"wai is wait", 0, 1, "wai", {integer(40)}, mode_wait, 40, "", "", {}},
      {"wait(0)", 0, 1, "wait", {integer(0)}, mode_run, 0, "", "", {}},
      {"wait(-5)", 0, 1, "wait", {integer(-5)}, mode_run, 0, "", "", {}},
      {"wait while skipping typing", skip_read, 1, "wait", {integer(300)}, mode_wait, 300, "", "", {}},
      {"wait skipped at speed 2", skip_read, 2, "wait", {integer(300)}, mode_run, 0, "", "", {}},
      {"wait skipped at speed 3", skip_all, 3, "wait", {integer(300)}, mode_run, 0, "", "", {}},
      {"mouseclickwait", 0, 1, "mouseclickwait", {integer(0)}, mode_click_wait, 0, "", "", {}},
      {"breakapp", 0, 1, "breakapp", {}, mode_quit, 0, "", "", {}},
      {"startload", 0, 1, "startload", {}, mode_load_screen, 0, "", "", {}},
      {"playwave(se.wav)", 0, 1, "playwave", {text("se.wav")}, mode_run, 0, "", "", {"wave_play se.wav 0"}},
      {"playwave(SE.WAV, 3, 1)",
       0,
       1,
       "playwave",
       {text("SE.WAV"), integer(3), integer(1)},
       mode_run,
       0,
       "3,1,\"se.wav\"",
       "",
       {"wave_play se.wav 1"}},
      {"stopmciwave", 0, 1, "stopmciwave", {}, mode_run, 0, "", "", {"wave_stop"}},
      {"openplaymcicdda(3, 5, 1)",
       0,
       1,
       "openplaymcicdda",
       {integer(3), integer(5), integer(1)},
       mode_run,
       0,
       "",
       "3,5,1",
       {"cd_play 3 5 1"}},
      {"openplaymcicdda(3, 5, 2) keeps the loop as written",
       0,
       1,
       "openplaymcicdda",
       {integer(3), integer(5), integer(2)},
       mode_run,
       0,
       "",
       "3,5,2",
       {"cd_play 3 5 1"}},
      {"openplaymcicdda(3, 5, 0)",
       0,
       1,
       "openplaymcicdda",
       {integer(3), integer(5), integer(0)},
       mode_run,
       0,
       "",
       "",
       {"cd_play 3 5 0"}},
      {"playwave(se.wav, 1, -1) keeps the loop as written",
       0,
       1,
       "playwave",
       {text("se.wav"), integer(1), integer(-1)},
       mode_run,
       0,
       "1,-1,\"se.wav\"",
       "",
       {"wave_play se.wav 1"}},
      {"openplaymcicdda(0, 5, 1)",
       0,
       1,
       "openplaymcicdda",
       {integer(0), integer(5), integer(1)},
       mode_run,
       0,
       "",
       "",
       {"cd_stop"}},
      {"stopmcicdda", 0, 1, "stopmcicdda", {}, mode_run, 0, "", "", {"cd_stop"}},
      {"systemsave(1, 2)", 0, 1, "systemsave", {integer(1), integer(2)}, mode_run, 0, "", "", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sys.reset();
    SetUp();
    audio.calls.clear();
    // Must follow SetUp, which sets the skip speed to 1.
    config(ids::skip_speed, r.skip_speed);
    sys.skip_mode = r.skip;
    const value_store before = sys.local_system;
    EXPECT_EQ(run(r.keyword, r.args).kind(), kind_empty);
    EXPECT_EQ(sys.mode(), r.mode);
    EXPECT_EQ(sys.local_integer(ids::wait_time), r.wait_time);
    EXPECT_EQ(sys.wave_audio_info_text(), r.wave_info);
    EXPECT_EQ(sys.cd_audio_info_text(), r.cd_info);
    EXPECT_EQ(audio.calls, r.audio_calls);
    // Rows that expect neither a new mode nor an audio call, such as wait(-5), must leave no trace
    // in the local values.
    if (r.mode == mode_run && r.audio_calls.empty()) {
      EXPECT_EQ(sys.local_system, before);
    }
  }
}

TEST_F(commands_test, messagebox_answers_6_and_the_switches_set_their_flags) {
  EXPECT_EQ(run("messagebox", {text("sure?"), integer(4)}), integer(6));
  EXPECT_EQ(run("messagebox"), integer(6));
  run("stopload");
  run("resumesave");
  // Looks at the stored value itself, so its kind has to be boolean as well; the checks after the
  // next two commands read through the accessor.
  EXPECT_EQ(find_value_by_id(sys.local_system, ids::enable_load), script_value::from_boolean(false));
  EXPECT_EQ(find_value_by_id(sys.local_system, ids::enable_save), script_value::from_boolean(true));
  run("resumeload");
  run("stopsave");
  EXPECT_TRUE(sys.local_boolean(ids::enable_load));
  EXPECT_FALSE(sys.local_boolean(ids::enable_save));
  sys.skip_mode = skip_all;
  // Waiting for a click ends skipping, even skip_all.
  run("mouseclickwait", {integer(0)});
  EXPECT_EQ(sys.skip_mode, skip_none);
}

TEST_F(commands_test, goto_and_gosub_request_their_jump_and_a_goto_to_the_start_point_drops_the_history) {
  struct row {
    const char* what;
    const char* keyword;
    parameter_list args;
    const char* running_file;
    std::int32_t running_message;
    std::int32_t kind;
    std::string file;
    std::int32_t message;
    bool history_dropped;
    const char* start_script = "script.txt";
  };
  // The history goes when a goto names both the start label and the start file. Case and "./" are
  // evened out on both sides, in the arguments as well as in the start_script setting, and a goto
  // without a file means the running one. The same jump made by gosub keeps the history.
  const row rows[] = {
      {"goto _start in the start script",
       "goto",
       {text("_start")},
       "script.txt",
       -1,
       jump_goto,
       "script.txt",
       -1,
       true},
      {"goto _Start in ./SCRIPT.TXT",
       "goto",
       {text("_Start"), text("./SCRIPT.TXT")},
       "other.txt",
       -1,
       jump_goto,
       "script.txt",
       -1,
       true},
      {"goto _start in another file",
       "goto",
       {text("_start"), text("other.txt")},
       "script.txt",
       -1,
       jump_goto,
       "other.txt",
       -1,
       false},
      {"goto _start when the start script is written ./Script.TXT",
       "goto",
       {text("_start")},
       "script.txt",
       -1,
       jump_goto,
       "script.txt",
       -1,
       true,
       "./Script.TXT"},
      {"goto another label", "goto", {text("_next")}, "script.txt", -1, jump_goto, "script.txt", -1, false},
      {"gosub to a label written whole in another file",
       "gosub",
       {text("|_X:"), text("other.txt")},
       "script.txt",
       -1,
       jump_gosub,
       "other.txt",
       -1,
       false},
      {"gosub x inside message 7", "gosub", {text("x")}, "msg.txt", 7, jump_gosub, "msg.txt", 7, false},
      {"gosub _start keeps the history",
       "gosub",
       {text("_start")},
       "script.txt",
       -1,
       jump_gosub,
       "script.txt",
       -1,
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sys.jump = {};
    sys.global_system[ids::start_script] = text(r.start_script);
    // One entry in each history makes a drop visible, and both have to go together.
    sys.script_history.assign(1, value_store{{1, integer(1)}});
    sys.system_history.assign(1, value_store{{20000, integer(1)}});
    interpreter running(sys, r.running_file, r.running_message, 1, 1);
    run(r.keyword, r.args, running);
    EXPECT_EQ(sys.jump.kind, r.kind);
    EXPECT_EQ(sys.jump.file, r.file);
    // A jump keeps the caller's message number when the caller runs a message and no file is
    // named: the gosub inside message 7 gives 7, the others -1.
    EXPECT_EQ(sys.jump.message, r.running_message < 0 || r.args.size() > 1 ? -1 : r.message);
    EXPECT_EQ(sys.jump.line, 1);
    EXPECT_EQ(sys.jump.column, 1);
    // The label is lower-cased but otherwise left as written, "|_X:" becoming "|_x:" with its bar
    // and colon still in place.
    EXPECT_EQ(sys.jump.label, to_lower(r.args[0].to_string()));
    EXPECT_EQ(sys.script_history.empty(), r.history_dropped);
    EXPECT_EQ(sys.system_history.empty(), r.history_dropped);
  }
  // sys.jump still holds the last row's request here, so the checks also prove that return empties
  // the file name.
  run("return");
  EXPECT_EQ(sys.jump.kind, jump_return);
  EXPECT_EQ(sys.jump.file, "");
  EXPECT_EQ(sys.jump.message, -1);
}

TEST_F(commands_test, message_frame_commands) {
  // Each command replaces its own fields of the frame's text and keeps the rest: locatef writes
  // 10,20 beside the defaults 0 and white, then the length becomes 24 and the colour
  // RGB(10,20,30).
  run("locatef", {integer(1), integer(10), integer(20)});
  EXPECT_EQ(sys.message_info_text(1), "10,20,0,RGB(255,255,255)");
  run("setmessagelength", {integer(1), integer(24)});
  run("setdefaultcolor", {integer(1), colour(10, 20, 30)});
  EXPECT_EQ(sys.message_info_text(1), "10,20,24,RGB(10,20,30)");
  run("settextspeedf", {integer(1), integer(35)});
  EXPECT_EQ(sys.local_integer(ids::message_speed + 1), 35);
  // Frames outside 0..99 are ignored.
  const value_store before = sys.local_system;
  run("locatef", {integer(100), integer(1), integer(1)});
  run("setmessagelength", {integer(-1), integer(1)});
  run("settextspeedf", {integer(100), integer(1)});
  EXPECT_EQ(sys.local_system, before);

  run("settextwaitpos", {integer(1), integer(700), integer(560)});
  EXPECT_EQ(sys.prompt_info_text(), "1,700,560");
  // Without arguments settextwaitpos removes its value, while settexttype stores a 0. Hence the
  // lookups of the stored value, where a missing one has kind_empty.
  run("settextwaitpos");
  EXPECT_EQ(find_value_by_id(sys.local_system, ids::prompt_info).kind(), kind_empty);
  run("settexttype", {integer(2)});
  EXPECT_EQ(sys.local_integer(ids::message_shape), 2);
  run("settexttype");
  EXPECT_EQ(find_value_by_id(sys.local_system, ids::message_shape), integer(0));
  run("selectcolor", {colour(255, 0, 0)});
  EXPECT_EQ(sys.sel_defcolor(), packed_colour(255, 0, 0).word());
  run("textbuffer", {integer(1)});
  EXPECT_EQ(sys.local_integer(ids::message_clear), 1);
}

TEST_F(commands_test, printtextf_by_its_argument_count) {
  // A message number is looked up in the current message file, so that file has to be set before a
  // jump can name it.
  sys.set_text_value(ids::cur_message_filename, "msg.txt");
  struct row {
    const char* what;
    parameter_list args;
    std::int32_t message;  // requested gosub, 0 for none
    std::int32_t subcolor;
  };
  // A second argument counts when it is a colour: with the integer 5 nothing is requested, not
  // even message 3. Message 0 requests nothing either.
  const row rows[] = {
      {"printtextf(3)", {integer(3)}, 3, 0},
      {"printtextf(3, RGB(10,0,0))", {integer(3), colour(10, 0, 0)}, 3, packed_colour(10, 0, 0).word()},
      {"printtextf(3, 5)", {integer(3), integer(5)}, 0, 0},
      {"printtextf(0)", {integer(0)}, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sys.jump = {};
    // The colour of an earlier row would otherwise remain, since not every row writes one.
    sys.erase_value(ids::message_subcolor);
    run("printtextf", r.args);
    EXPECT_EQ(sys.jump.kind, r.message ? jump_gosub : jump_none);
    if (r.message) {
      EXPECT_EQ(sys.jump.file, "msg.txt");
      EXPECT_EQ(sys.jump.message, r.message);
    }
    EXPECT_EQ(sys.message_subcolor(), r.subcolor);
  }
}

TEST_F(commands_test, a_selection_item_gets_the_frames_kth_line_computed_without_overflow) {
  sys.set_text_value(ids::cur_message_filename, "msg.txt");
  sys.set_text_value(ids::message_info, "40,400,20,RGB(255,255,255)");
  sys.set_integer_value(ids::sel_count, 2);
  run("printtextf", {integer(0), integer(12), text("_A"), text("Next.txt")});
  // Traced with the frame at 40,400, length 20, font size 28 and sel_count 2: left = 40 + 28 = 68,
  // top = 400 + 2 * 28 = 456, right = 68 + 20 * 28 + 14 = 642, bottom = 456 + 28 = 484. The text
  // goes to the entry numbered by sel_count, and both names are lower-cased.
  EXPECT_EQ(sys.sel_info_text(2), "1,68,456,642,484,0,0,0,RGB(0,0,0),\"next.txt\",\"_a\"");
  EXPECT_EQ(sys.jump.kind, jump_gosub);
  EXPECT_EQ(sys.jump.message, 12);

  // Huge frames and font sizes saturate instead of wrapping.
  sys.set_text_value(ids::message_info + 1, "2147483000,2147483000,2147483647,RGB(255,255,255)");
  // 2147483000 + (1 << 30) already passes the 32-bit limit, and the length times the font size
  // goes far beyond it, so each edge stops at 2147483647.
  config(ids::font_size, 1 << 30);
  sys.set_integer_value(ids::sel_count, 3);
  run("printtextf", {integer(1), integer(0), text("_b"), text("b.txt")});
  EXPECT_EQ(sys.sel_info_text(3), "1,2147483647,2147483647,2147483647,2147483647,1,0,0,RGB(0,0,0),\"b.txt\",\"_b\"");
  // Entries past 99 are not written.
  sys.set_integer_value(ids::sel_count, 100);
  const value_store before = sys.local_system;
  run("printtextf", {integer(0), integer(0), text("_c"), text("c.txt")});
  EXPECT_EQ(sys.local_system, before);
}

TEST_F(commands_test, image_commands_wrap_layer_texts) {
  sys.set_text_value(ids::image_info + 3, "l(\"c.bmp\")");
  struct row {
    const char* what;
    const char* keyword;
    parameter_list args;
    std::int32_t layer;
    std::string expected;
  };
  const std::string layer3 = "l(\"c.bmp\")";
  // loadimage, clr and fillclr replace a layer's text. The other four put the target's former text
  // inside the new descriptor, and the blits copy the source layer's text in as well. Layers not
  // set before, such as 1 and 5, contribute an empty text.
  const row rows[] = {
      {"loadimage", "loadimage", {integer(2), text("BG/A.BMP")}, 2, format_load_descriptor("bg/a.bmp").str()},
      {"clr", "clr", {integer(4)}, 4, ""},
      {"fillclr", "fillclr", {integer(4), colour(1, 2, 3)}, 4, format_colour_descriptor(packed_colour(1, 2, 3)).str()},
      {"blt at the origin",
       "blt",
       {integer(1), integer(0), integer(0), integer(3)},
       1,
       format_blit_descriptor(0, 0, "", layer3).str()},
      {"alphablt with the source as mask",
       "alphablt",
       {integer(5), integer(5), integer(5), integer(3), integer(3)},
       5,
       format_alpha_descriptor(5, 5, "", layer3, layer3).str()},
      {"monofill",
       "monofill",
       {integer(3), integer(1), integer(2), integer(3), integer(4), colour(5, 6, 7)},
       3,
       format_grey_descriptor(1, 2, 3, 4, packed_colour(5, 6, 7), layer3).str()},
      {"transfill",
       "transfill",
       {integer(3), integer(1), integer(2), integer(3), integer(4), colour(5, 6, 7), integer(0)},
       3,
       format_offset_descriptor(1, 2, 3, 4, packed_colour(5, 6, 7), layer3).str()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    run(r.keyword, r.args);
    EXPECT_EQ(layer(r.layer), r.expected);
    // monofill and transfill rewrite layer 3, which is also the source of the blits, so it is put
    // back after every row.
    sys.set_text_value(ids::image_info + 3, layer3);
  }
  // A mask equal to the source is left out of the text, hence one l(...) where two were passed.
  EXPECT_EQ(layer(5), "a(5,5,,l(\"c.bmp\"))");

  // The second blit nests the first, so a layer's descriptor grows with each blit and carries its
  // own copy of the source text.
  run("blt", {integer(1), integer(10), integer(0), integer(3)});
  EXPECT_EQ(layer(1), format_blit_descriptor(10, 0, format_blit_descriptor(0, 0, "", layer3), layer3).str());

  // An optional third argument names a second layer that gets the same text.
  run("loadimage", {integer(6), text("x.bmp"), integer(7)});
  EXPECT_EQ(layer(7), layer(6));
  EXPECT_EQ(layer(6), format_load_descriptor("x.bmp").str());

  // The next three calls must be ignored without a log line: transfill with eight arguments, where
  // seven were accepted above, and the layers 100 and -1.
  const value_store before = sys.local_system;
  log.clear();
  run("transfill",
      {integer(3), integer(1), integer(2), integer(3), integer(4), colour(5, 6, 7), integer(0), integer(0)});
  run("clr", {integer(100)});
  run("loadimage", {integer(-1), text("x.bmp")});
  EXPECT_EQ(sys.local_system, before);
  EXPECT_EQ(log.text(), "");

  // Unlike those calls a bad name is logged, in the spelling passed, and layer 2 keeps its
  // picture.
  run("loadimage", {integer(2), text("cg/./A.PNG.png")});
  EXPECT_EQ(log.text(), "warning : func loadimage::execute - bad filename(cg/./A.PNG.png)\n");
  EXPECT_EQ(sys.local_system, before);
}

TEST_F(commands_test, paint_shows_layer_1_and_asks_for_the_redraw_its_skip_allows) {
  struct row {
    std::int32_t skip;
    std::int32_t speed;
    bool screen;
    bool text;
  };
  // The skip speed matters while skipping: speed 3 without skipping redraws the screen as usual.
  // When skipping, speed 1 redraws the screen, 2 the screen and the text, 3 neither, though layer
  // 0 takes the picture in each case.
  for (const row& r : {row{skip_none, 3, true, false}, row{skip_read, 1, true, false}, row{skip_read, 2, true, true},
                       row{skip_all, 3, false, false}}) {
    SCOPED_TRACE(r.speed);
    sys.set_text_value(ids::image_info + 1, "c(RGB(1,1,1))");
    sys.erase_value(ids::image_info);
    sys.screen_dirty = sys.text_dirty = false;
    sys.skip_mode = r.skip;
    config(ids::skip_speed, r.speed);
    run("paint");
    EXPECT_EQ(layer(0), "c(RGB(1,1,1))");
    EXPECT_EQ(sys.screen_dirty, r.screen);
    EXPECT_EQ(sys.text_dirty, r.text);
  }
}

TEST_F(commands_test, effects_start_in_mode_3_with_their_wait_or_show_the_target_at_once) {
  const std::string screen = "c(RGB(0,0,0))";
  const std::string one = "l(\"one.bmp\")";
  const std::string two = "l(\"two.bmp\")";
  struct row {
    const char* what;
    std::int32_t effect_step;
    bool cut;
    std::int32_t skip;
    std::int32_t speed;
    const char* keyword;
    parameter_list args;
    std::string layer0;
    std::string layer1;
    std::int32_t mode;
    std::int32_t wait;
    bool screen;
    bool text;
  };
  // The last argument is the target layer; the eight before it go into the descriptor in the same
  // order, behind the leading 0 that a newly started effect has.
  const parameter_list fade = {integer(0), integer(16),  integer(0),   integer(0), integer(0),
                               integer(0), integer(800), integer(600), integer(1)};
  const std::string fade_effect = format_cross_fade_descriptor(0, 0, 16, 0, 0, 0, 0, 800, 600, screen, one).str();
  // The wait is effect_step times 100 for transfade and times 50 for a slide or wipe, so step 3
  // gives 300 and a column wipe at step 2 gives 100; a shake waits 50 even at step 4. The fourth
  // wipe argument picks the kind: 2, 5, 6 and 7 start an effect, 3 doesn't. A cut, or skipping at
  // speed 2 or 3, puts the target on layer 0 at once and stays in mode_run. For the shake and kind
  // 3, layer 1 receives the screen's own text.
  const row rows[] = {
      {"transfade", 1, false, skip_none, 1, "transfade", fade, fade_effect, one, mode_effect, 100, true, false},
      {"transfade, effect_step 3", 3, false, skip_none, 1, "transfade", fade, fade_effect, one, mode_effect, 300, true,
       false},
      {"transfade cut", 1, true, skip_none, 1, "transfade", fade, one, one, mode_run, 0, true, false},
      {"transfade skipped at 2", 1, false, skip_read, 2, "transfade", fade, one, one, mode_run, 0, true, true},
      {"transfade skipped at 3", 1, false, skip_all, 3, "transfade", fade, one, one, mode_run, 0, false, false},
      {"transfade skipping at 1", 1, false, skip_read, 1, "transfade", fade, fade_effect, one, mode_effect, 100, true,
       false},
      {"slide",
       1,
       false,
       skip_none,
       1,
       "wipe",
       {integer(2), integer(20), integer(600), integer(2)},
       format_slide_descriptor(0, 20, 600, screen, two).str(),
       two,
       mode_effect,
       50,
       true,
       false},
      {"column wipe",
       2,
       false,
       skip_none,
       1,
       "wipe",
       {integer(2), integer(4), integer(9), integer(5)},
       format_column_wipe_descriptor(0, 4, 9, screen, two).str(),
       two,
       mode_effect,
       100,
       true,
       false},
      {"row wipe",
       1,
       false,
       skip_none,
       1,
       "wipe",
       {integer(2), integer(4), integer(9), integer(6)},
       format_row_wipe_descriptor(0, 4, 9, screen, two).str(),
       two,
       mode_effect,
       50,
       true,
       false},
      {"shake, effect_step 4",
       4,
       false,
       skip_none,
       1,
       "wipe",
       {integer(8), integer(3), integer(10), integer(7)},
       format_shake_descriptor(0, 8, 3, 10, screen).str(),
       screen,
       mode_effect,
       50,
       true,
       false},
      {"other kind",
       1,
       false,
       skip_none,
       1,
       "wipe",
       {integer(2), integer(20), integer(600), integer(3)},
       screen,
       screen,
       mode_run,
       0,
       true,
       false},
      {"huge effect_step saturates", 2147483647, false, skip_none, 1, "transfade", fade, fade_effect, one, mode_effect,
       2147483647, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sys.reset();
    SetUp();
    // A row overwrites layers 0 and 1, so all three texts are written anew before each command.
    sys.set_text_value(ids::image_info, screen);
    sys.set_text_value(ids::image_info + 1, one);
    sys.set_text_value(ids::image_info + 2, two);
    config(ids::effect_step, r.effect_step);
    sys.global_system[ids::effect_cut] = script_value::from_boolean(r.cut);
    config(ids::skip_speed, r.speed);
    sys.skip_mode = r.skip;
    run(r.keyword, r.args);
    EXPECT_EQ(layer(0), r.layer0);
    EXPECT_EQ(layer(1), r.layer1);
    EXPECT_EQ(sys.mode(), r.mode);
    EXPECT_EQ(sys.local_integer(ids::wait_time), r.wait);
    EXPECT_EQ(sys.screen_dirty, r.screen);
    EXPECT_EQ(sys.text_dirty, r.text);
  }
}

TEST_F(commands_test, script_file_names_read_nothing_outside_the_game_folders) {
  test_support::scratch_folder dir;
  test_support::write_unpack_folder(dir.path(), {{"etc/x", "1 \"inside\"\r\n"}});
  // The empty last argument puts this x straight into the base folder, outside the game folder but
  // where "../x" would lead.
  test_support::write_unpack_folder(dir.path(), {{"x", "1 \"outside\"\r\n"}}, "");
  file_serializer& files = file_serializer::instance();
  files.clear();
  files.base_dir = dir.path();
  files.add_game_sources();

  run("loadtextf", {text("../x")});
  EXPECT_EQ(sys.message_texts.text(1), "");
  run("loadtextf", {text("/etc/x")});
  // The name is kept as written, with its leading slash, although the file is read from inside the
  // game folder.
  EXPECT_EQ(sys.cur_message_filename(), "/etc/x");
  EXPECT_EQ(sys.message_texts.text(1), "\"inside\"");
}

}  // namespace
