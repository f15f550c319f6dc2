// wardpress: the small window with compress and expand, or one of them run
// without a window. This image links no window toolkit, so the headless road
// loads none; the window road hands the process to wardpress-window.
#include "common/shown_text.h"
#include "compressor/wardpress_commands.h"
#include "platform/headless_run_options.h"
#include "platform/headless_ui.h"
#include "platform/part_files.h"
#include "platform/process.h"

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The command lines as the README gives them.
constexpr std::string_view k_usage =
    "wardpress                            ウィンドウを開く\n"
    "wardpress run 40001|40002 --input FILE --output DIR --certificate FILE\n"
    "              [--answer yes|no]... [--always yes|no]\n"
    "                                     圧縮 (40001) か展開 (40002) をウィンドウなしで実行する\n"
    "wardpress --help                     この使い方を表示する\n";

int usage_error(std::string_view why) {
  // The reason may quote the command line: its controls show escaped.
  std::cerr << "wardpress: " << common::shown_text(why) << '\n' << k_usage;
  return 2;
}

int run_headless(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return usage_error("run にはコマンド番号が要ります");
  int id = 0;
  if (args[1] == "40001")
    id = wardpress::compress_command_id;
  else if (args[1] == "40002")
    id = wardpress::expand_command_id;
  else
    return usage_error("コマンド番号は 40001 か 40002 です");

  platform::headless_ui ui(&std::cout);
  std::string input, certificate;
  auto own = [&](std::string_view opt, std::string_view value) {
    if (opt == "--input")
      input = value;
    else if (opt == "--certificate")
      certificate = value;
    else
      return false;
    return true;
  };
  if (auto why = platform::parse_headless_run_options(std::span(args).subspan(2), ui, own); !why.empty())
    return usage_error(why);
  // The file picker is asked twice: first for the input, then for the certificate.
  ui.input_picks = {input, certificate};
  ui.input_options = {"--input", "--certificate"};
  platform::set_current_ui(&ui);
  wardpress::command_result r = wardpress::run_wardpress_command(id, ui);
  platform::set_current_ui(nullptr);
  return platform::finish_headless_run(ui, r == wardpress::command_result::success ? 0 : 1, std::cerr, "wardpress");
}

}  // namespace

int main(int argc, char** argv) {
  platform::remove_part_files_on_signals();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "run") return run_headless(args);
  // Other words are ignored, as the program always did; an option it does not know is a mistake.
  for (std::string_view a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << k_usage;
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') return usage_error("知らないオプションです: " + std::string(a));
  }
  return platform::become_window_program("wardpress-window", argv, "wardpress");
}
