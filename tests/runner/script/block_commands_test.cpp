/*
 * Runs small scripts through a harness and judges them by what they leave behind: the mode, script
 * variables, system values, error lines, audio calls and the first pixel of a layer. Each table
 * row gets its own harness, so no state passes between rows. File-name tests place files with
 * different contents outside and inside the game folders, so the value read tells which file was
 * opened.
 */
#include "runner/core/file_serializer.h"
#include "runner/core/players.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/system.h"
#include "runner/graphics/image_descriptor.h"
#include "runner/graphics/image_realizer.h"
#include "tests/support/runner/script_harness.h"
#include "tests/support/shared/picture_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vespra;
using test_support::script_harness;

// rfind with position 0 matches at the line's start and nowhere else, so warnings and "exception :
// " lines are dropped.
std::vector<std::string> error_lines(const script_harness& h) {
  std::vector<std::string> out;
  for (const std::string& line : h.log_lines())
    if (line.rfind("error : ", 0) == 0) out.push_back(line);
  return out;
}

// One complete entry has ten elements, the colour being the tenth; entry(5) starts with 5, 0, 5,
// 10.
std::string entry(int n) {
  const std::string s = std::to_string(n);
  return s + ", 0, " + s + ", 10, \"_e\", \"e.txt\", 0, 0, 0, RGB(255,0,0)\n";
}

TEST(block_commands_test, if_selectex_and_mouseclickeventex_read_their_blocks) {
  struct row {
    const char* what;
    std::string script;
    std::int32_t mode;        // after the run
    std::string first_error;  // later lines are the grammar's own
    std::string sel_info0;
    std::string sel_count;
    std::string variable1;
  };
  std::string overflow = "mouseclickeventex {\n";
  // 101 entries are one more than the limit of 100 named in the error. The assignment after the
  // block shows whether the script goes on.
  for (int i = 0; i < 101; ++i) overflow += entry(i);
  overflow += "}\n@1 = 1\n";
  // An unset variable counts as 0: the skipped block leaves @1 = 0 + 1 = 1, the executed one 2 + 1
  // = 3. A word standing where '{' is due is consumed, so its command does not run. With nine
  // elements the parser meets '}' where the tenth is due.
  const row rows[] = {
      {"if(0) passes over its block", "if(0) { wait(100) @1 = 2 }\n@1 = @1 + 1\n", mode_run, "", "", "", "1"},
      {"if(1) runs its block", "if(1) { @1 = 2 }\n@1 = @1 + 1\n", mode_run, "", "", "", "3"},
      {"if without a brace consumes the next word", "if(1) wait(100)\n@1 = 1\n", mode_run,
       "error : func if::execute - bad token(wait)\n", "", "", "1"},
      {"selectex without a brace", "selectex wait(1)\n", mode_run, "error : func selectex::execute - bad token(wait)\n",
       "", "", ""},
      {"one clickable area", "mouseclickeventex {\n0, 0, 100, 100, \"_A\", \"Next.txt\", 0, 0, 0, RGB(255,0,0)\n}\n",
       mode_click_selection, "", "1,0,0,100,100,0,0,0,RGB(255,0,0),\"next.txt\",\"_a\"", "22", ""},
      {"an entry of nine elements", "mouseclickeventex {\n0, 0, 100, 100, \"_a\", \"a.txt\", 0, 0, 0\n}\n@1 = 1\n",
       mode_run, "error : func mouseclickeventex::execute - bad token(})\n", "", "", "1"},
      {"101 entries", overflow, mode_run, "error : func mouseclickeventex::execute - params overflow(100)\n", "", "",
       "1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    script_harness h;
    h.start_text(r.script);
    // Rows that should end in mode_run pass -1, because a script is in that mode while it is still
    // running.
    h.run_until_mode(r.mode == mode_run ? -1 : r.mode, 2000);
    EXPECT_EQ(h.mode(), r.mode);
    const std::vector<std::string> errors = error_lines(h);
    EXPECT_EQ(errors.empty() ? "" : errors.front(), r.first_error);
    EXPECT_EQ(h.value("sel_info0"), r.sel_info0);
    EXPECT_EQ(h.variable(1), r.variable1);
    // No row may enter the wait mode, which proves that neither the skipped block nor the consumed
    // `wait` was executed.
    EXPECT_TRUE(h.driver.entered(mode_wait).empty());
    for (int i = 1; i < 100; ++i) EXPECT_EQ(h.value("sel_info" + std::to_string(i)), "") << i;
  }
}

TEST(block_commands_test, script_file_names_reach_nothing_outside_the_game_folders) {
  script_harness h;
  h.folder.write("outside.txt", "@1 = 5\n");
  h.add_file("etc/inside.txt", "@1 = 7\n");
  // "../outside.txt" finds nothing and the script goes on to @2 = 1. A leading slash is taken from
  // the game folder, so the second call sets @1 to 7.
  h.start_text("gosub(\"\", \"../outside.txt\")\n@2 = 1\ngosub(\"\", \"/etc/inside.txt\")\n");
  h.run_to_end(2000);
  EXPECT_EQ(h.variable(2), "1");
  EXPECT_EQ(h.variable(1), "7");
}

TEST(block_commands_test, every_file_name_a_script_gives_reads_only_inside_the_game_folders) {
  struct row {
    std::string script;
    std::string variable1;  // set by the script files
    std::string message1;   // of the message file loaded
    std::vector<std::string> wave;
    std::uint32_t pixel;  // layer 1 realized, its first pixel; 0 for no layer
  };
  // A name that reads nothing realizes as a clear picture.
  const std::uint32_t clear = 0xFF000000u, inside_green = 0x0000FF00u;
  const std::vector<std::string> no_wave;
  // The number names the file and the place in it: 5 and 6 come from outside, 7 and 8 from inside,
  // with 6 and 8 standing behind the label _in.
  const row rows[] = {
      {"goto(\"\", \"../x.txt\")", "", "", no_wave, 0},
      {"goto(\"\", \"/etc/x.txt\")", "7", "", no_wave, 0},
      {"gosub(\"_in\", \"../x.txt\")", "", "", no_wave, 0},
      {"gosub(\"_in\", \"/etc/x.txt\")", "8", "", no_wave, 0},
      {"loadtextf(\"../m.txt\")", "", "", no_wave, 0},
      {"loadtextf(\"/etc/m.txt\")", "", "\"inside\"", no_wave, 0},
      {"playwave(\"../w.wav\")", "", "", no_wave, 0},
      {"playwave(\"/etc/w.wav\")", "", "", {"wave play /etc/w.wav 11 once"}, 0},
      {"loadimage(1, \"../i.bmp\")", "", "", no_wave, clear},
      {"loadimage(1, \"/etc/i.bmp\")", "", "", no_wave, inside_green},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.script);
    script_harness h;
    std::vector<std::string> backend_lines;
    recording_audio_backend backend([&](const std::string& line) { backend_lines.push_back(line); });
    // Each task handed over is called on the spot instead of on another thread, so its backend
    // lines are recorded in a fixed order.
    audio_players players(backend, file_serializer::instance(), [](std::function<void()> f) { f(); });
    h.sys.set_seams({interpreter_factory(), &players, descriptor_transitions()});
    h.folder.write("x.txt", "@1 = 5 return |_in: @1 = 6\n");
    h.folder.write("m.txt", "1 \"outside\"\r\n");
    h.folder.write("w.wav", "outside wave bytes");
    h.folder.write("i.bmp", test_support::bmp_picture(4, 3, [](int, int) { return 0xFF0000u; }));
    h.add_file("etc/x.txt", "@1 = 7 return |_in: @1 = 8\n");
    h.add_file("etc/m.txt", "1 \"inside\"\r\n");
    h.add_file("etc/w.wav", "inside wave");
    h.add_file("etc/i.bmp", test_support::bmp_picture(4, 3, [](int, int) { return 0x00FF00u; }));
    h.start_text(r.script + "\n@9 = 1\n");
    h.run_to_end(2000);
    EXPECT_EQ(h.variable(1), r.variable1);
    EXPECT_EQ(h.sys.message_texts.text(1), r.message1);
    std::vector<std::string> wave;
    for (const std::string& line : backend_lines)
      if (line.rfind("wave play", 0) == 0) wave.push_back(line);
    EXPECT_EQ(wave, r.wave);
    // Stays 0 without a layer, which differs from the 0xFF000000 of a picture that could not be
    // read.
    std::uint32_t pixel = 0;
    if (const std::string d = h.value("image_info1"); !d.empty()) {
      image_realizer realizer;
      ASSERT_TRUE(realizer.set_count_and_size(4, 4, 3));
      image_buffer layer;
      ASSERT_TRUE(realizer.realize_image(layer, d));
      pixel = *layer.pixel_at(0, 0);
    }
    EXPECT_EQ(pixel, r.pixel);
  }
}

TEST(block_commands_test, goto_and_gosub_find_their_label_in_another_file) {
  struct row {
    std::string script;
    std::string variable1;  // what the target ran
    std::string variable2;  // set after the call returned
  };
  // Case, a leading "./" and the "|...:" around a label make no difference. A missing label lets
  // the script go on without an error. goto does not come back, so @2 stays empty.
  const row rows[] = {
      {"gosub(\"_x\", \"other.txt\")", "6", "1"},   {"gosub(\"_X\", \"./Other.TXT\")", "6", "1"},
      {"gosub(\"|_x:\", \"other.txt\")", "6", "1"}, {"gosub(\"\", \"other.txt\")", "5", "1"},
      {"gosub(\"_none\", \"other.txt\")", "", "1"}, {"goto(\"_x\", \"other.txt\")", "6", ""},
      {"goto(\"|_x:\", \"other.txt\")", "6", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.script);
    script_harness h;
    h.add_file("other.txt", "@1 = 5 return\n|_x: @1 = 6 return\n");
    h.start_text(r.script + "\n@2 = 1\n");
    EXPECT_TRUE(h.run_to_end(2000));
    EXPECT_EQ(h.variable(1), r.variable1);
    EXPECT_EQ(h.variable(2), r.variable2);
    EXPECT_EQ(error_lines(h), std::vector<std::string>{});
  }
}

TEST(block_commands_test, a_call_level_restored_from_a_save_reads_only_inside_the_game_folders) {
  struct row {
    std::string stack_info;
    std::string variable1;
    std::string message1;  // of the message file loaded
  };
  // The numbers after the name are message, line and column; message -1 stands for a script file,
  // 1 for message 1 of a message file.
  const row rows[] = {
      {"\"../x.txt\",-1,1,1", "", ""},
      {"\"/etc/x.txt\",-1,1,1", "7", ""},
      {"\"../m.txt\",1,1,1", "", ""},
      {"\"/etc/m.txt\",1,1,1", "", "\"inside\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.stack_info);
    script_harness h;
    h.folder.write("x.txt", "@1 = 5\n");
    h.folder.write("m.txt", "1 \"outside\"\r\n");
    h.add_file("etc/x.txt", "@1 = 7\n");
    h.add_file("etc/m.txt", "1 \"inside\"\r\n");
    h.sys.set_integer_value(ids::stack_count, 1);
    h.sys.set_text_value(ids::stack_info, r.stack_info);
    h.sys.set_integer_value(ids::message_frame_count, 1);
    h.sys.apply_loaded_state();
    // The level exists even when its file is out of reach; it then runs nothing.
    ASSERT_EQ(h.sys.interpreter_stack.size(), 1u);
    h.run_to_end(2000);
    EXPECT_EQ(h.variable(1), r.variable1);
    EXPECT_EQ(h.sys.message_texts.text(1), r.message1);
  }
}

}  // namespace
