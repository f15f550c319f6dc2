// quillmarch-tern: the window with its menu, the menu as text, or one command
// run headless. This image links no window toolkit, so the headless roads load
// none; the window road hands the process to quillmarch-tern-window.
#include "common/shown_text.h"
#include "converter/app/dispatch.h"
#include "converter/app/menu_data.h"
#include "platform/headless_run_options.h"
#include "platform/headless_ui.h"
#include "platform/part_files.h"
#include "platform/process.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The command lines as the README gives them.
constexpr std::string_view k_usage =
    "quillmarch-tern                      ウィンドウとメニューを開く\n"
    "quillmarch-tern menu                 メニューの木を表示する（番号、名前、灰色・無効）\n"
    "quillmarch-tern run ID [--input PATH] [--output DIR]\n"
    "                [--answer yes|no|ok|cancel]... [--always yes|no]\n"
    "                                     コマンドを 1 つウィンドウなしで実行する\n"
    "quillmarch-tern --help               この使い方を表示する\n";

// Status 2 marks a wrong command line and 1 a command that failed, so scripts can tell them apart.
int usage_error(std::string_view why) {
  // The reason may quote the command line: its controls show escaped.
  std::cerr << "quillmarch-tern: " << common::shown_text(why) << '\n' << k_usage;
  return 2;
}

// Accepts a decimal number from 0 to 65535 and nothing around it. "12a" fails because the parse
// stops before the end, an empty string because there are no digits, and "-1" and "65536" because
// of the range.
std::optional<int> parse_id(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 0xFFFF) return std::nullopt;
  return v;
}

// args[0] is still the word "run", so the id is at 1 and the options start at 2.
int run_headless(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return usage_error("run にはコマンド番号が要ります");
  auto id = parse_id(args[1]);
  if (!id) return usage_error("コマンド番号ではありません: " + std::string(args[1]));
  platform::headless_ui ui(&std::cout);
  // An empty text means that the options were accepted; anything else is the reason shown with the
  // usage.
  if (auto why = platform::parse_headless_run_options(std::span(args).subspan(2), ui); !why.empty())
    return usage_error(why);
  platform::set_current_ui(&ui);
  qm::command_result r;
  try {
    // An exception ends the run with its message and status 1, without passing through
    // finish_headless_run.
    r = qm::run_command(*id, ui);
  } catch (const std::exception& e) {
    std::cerr << "quillmarch-tern: " << common::shown_text(e.what()) << '\n';
    return 1;
  }
  platform::set_current_ui(nullptr);
  if (r == qm::command_result::not_found) std::cerr << "quillmarch-tern: コマンド " << *id << " はありません\n";
  // An unknown id and a failed command both pass 1 here. The exit status is what this call
  // returns, not the number passed in.
  return platform::finish_headless_run(ui, r == qm::command_result::success ? 0 : 1, std::cerr, "quillmarch-tern");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any command can run, so that files written later are already covered when a
  // signal arrives.
  platform::remove_part_files_on_signals();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // The window program gets the full argv, including the program name. If the call returns, its
  // value is the exit status.
  if (args.empty()) return platform::become_window_program("quillmarch-tern-window", argv, "quillmarch-tern");
  if (args[0] == "menu") {
    if (args.size() != 1) return usage_error("menu に引数は要りません");
    try {
      qm::print_menu(std::cout, qm::qm_menu());
    } catch (const std::exception& e) {
      std::cerr << "quillmarch-tern: " << common::shown_text(e.what()) << '\n';
      return 1;
    }
    return 0;
  }
  if (args[0] == "run") return run_headless(args);
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << k_usage;
    return 0;
  }
  // The size test leaves a lone "-" to the next line, which reports it as an unknown command; "-x"
  // is an unknown option.
  if (args[0].size() > 1 && args[0][0] == '-') return usage_error("知らないオプションです: " + std::string(args[0]));
  return usage_error("知らないコマンドです: " + std::string(args[0]));
}
