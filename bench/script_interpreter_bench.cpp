// The script interpreter's hot paths, each timed beside a loop that reads the
// same text byte by byte through the same character reader in the same run:
// - a goto to the label at the end of a generated 1 MB script;
// - 100,000 steps of a mix of statements, against the loop over the text
//   those steps read.
#include "runner/core/file_serializer.h"
#include "runner/core/system.h"
#include "runner/script/interpreter.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace vespra;

std::size_t sink = 0;

// Labels, strings holding label-like text, comments and statements, as a
// long script has them, with the target only at the end.
std::string long_script(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "|_scene" + std::to_string(i) + ":\n";
    text += "@1 = @1 + 1 // |_scene" + std::to_string(i) + "_note:\n";
    text += "printtextf(" + std::to_string(i % 50) + ", RGB(10, 20, 30))\n";
    text += "@2 = \"|_not_a_label: \\\"quoted\\\" \x82\xA0\x82\xA2\"\n";
    text += "/* if(@1 > 3) { goto(\"_scene0\") } */\n";
    text += "loadimage(1, \"bg/scene.bmp\") blt(1, 10, 20, 2) wait(500)\n";
  }
  return text + "|_end: @9 = 1\n";
}

// Every line one step but the one with a trailing comment (two steps).
const char* const statement_mix =
    "@1 = @1 + 1\n"
    "@2 = \"name\" + @1 // counter\n"
    "if(@1 > 5) {\n"
    "  @3 = RGB(1, 2, 3)\n"
    "}\n"
    "if(@1 < 0) { @4 = 1 }\n"
    "|_mark:\n"
    "wait(0)\n"
    "settexttype(@1 - @1)\n"
    "@5 = (@1 == 3) || !@2\n"
    "/* a block comment */\n"
    "loadimage(1, \"bg.bmp\")\n"
    "@6 = @1 - 2\n"
    "locatef(0, @1, 400)\n";

// Reads the text of `file` through the interpreter's character reader up to
// line `stop_line` (0: to the end).
std::size_t read_bytes(vespra::system& sys, const char* file, std::int32_t stop_line) {
  interpreter reader(sys, file, -1, 1, 1);
  std::size_t n = 0;
  for (int c = reader.get_char(); c != -1; c = reader.get_char()) {
    n += static_cast<unsigned>(c);
    if (stop_line > 0 && reader.line() >= stop_line) break;
  }
  return n;
}

}  // namespace

int main() {
  test_support::scratch_folder folder;
  std::filesystem::create_directory(folder.path() / "unpack");
  auto& files = file_serializer::instance();
  files.base_dir = folder.path();
  files.save_dir = folder.path();
  files.add_game_sources();

  const std::string big = long_script(1 << 20);
  folder.write("unpack/big.txt", big);
  constexpr int steps = 100000;
  std::string mix;
  while (mix.size() < 40u * steps) mix += statement_mix;
  folder.write("unpack/mix.txt", mix);

  vespra::system sys({interpreter_factory(), nullptr, {}});
  sys.global_system[ids::start_script] = script_value::from_string("mix.txt");
  sys.restart();

  // The goto: the running level re-opened on the file and searched.
  auto [goto_ours, goto_base] = test_support::best_of_turns(
      5, [] {},
      [&] {
        sys.perform_goto("big.txt", -1, 1, 1, "_end");
        if (sys.interpreter_stack.back()->line() < 2) std::abort();
        sink += sys.interpreter_stack.back()->line();
      },
      [&] { sink += read_bytes(sys, "big.txt", 0); });

  // The steps, and the line they reached.
  std::int32_t reached = 0;
  std::unique_ptr<interpreter> level;
  auto [steps_ours, steps_base] = test_support::best_of_turns(
      5, [&] { level = std::make_unique<interpreter>(sys, "mix.txt", -1, 1, 1); },
      [&] {
        for (int i = 0; i < steps; ++i) {
          sys.jump = {};
          level->interpret();
        }
        if (sys.jump.kind == jump_return) std::abort();  // the text was too short
        reached = level->line();
      },
      [&] { sink += read_bytes(sys, "mix.txt", reached > 0 ? reached : 1); });
  if (reached <= 0) std::abort();

  std::printf("goto to the label at the end of a %zu-byte script: %.2f ms, %.2fx reading it byte by byte (%.2f ms)\n",
              big.size(), goto_ours * 1e3, goto_ours / goto_base, goto_base * 1e3);
  std::printf("%d steps of a statement mix (%d lines): %.2f ms, %.2fx reading their text byte by byte (%.2f ms)\n",
              steps, reached - 1, steps_ours * 1e3, steps_ours / steps_base, steps_base * 1e3);
  return sink == 0;
}
