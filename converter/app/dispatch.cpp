#include "converter/app/dispatch.h"

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "converter/app/command_table.h"
#include "converter/app/pickers.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "platform/output_root.h"

namespace qm {

namespace {

// A question box stops the command unless it got the answer the command asked for.
bool notice_lets_pass(unsigned flags, int answer) {
  switch (flags & 0xF) {
    case platform::mb_yesno:
    case platform::mb_yesnocancel:
      return answer == platform::id_yes;
    case platform::mb_okcancel:
      return answer != platform::id_cancel;
    default:
      return true;
  }
}

// Native rules: one "/" at the end, never two; "/" itself stays as it is.
std::filesystem::path with_trailing_separator(const std::filesystem::path& folder) {
  std::string s = folder.native();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

void append_list(std::string& text, std::string_view heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  constexpr std::size_t lines_in_box = 20;
  if (!text.empty()) text += "\n\n";
  text += heading;
  for (std::size_t i = 0; i < lines.size() && i < lines_in_box; ++i) {
    text += '\n';
    text += lines[i];
  }
  if (lines.size() > lines_in_box) text += "\nほか " + std::to_string(lines.size() - lines_in_box) + " 件";
}

// The failures and notes no box has told yet, in one box.
void show_unshown(platform::ui& ui, const run_outcome& outcome) {
  std::string text;
  append_list(text, text_not_written, outcome.unshown());
  append_list(text, text_written_otherwise, outcome.notes());
  if (text.empty()) return;
  ui.message_box(text, caption_plain,
                 outcome.unshown().empty() ? platform::mb_iconinformation : platform::mb_iconwarning);
}

// A pass that failed to write (a full disk) fails the same way again: the
// repeats stop there, so each file is named once.
int call_worker(const command_row& row, command_args& args, const run_outcome& outcome) {
  switch (row.repeat) {
    case repeat_rule::once:
      return row.worker(args);
    case repeat_rule::trial_keys: {
      int r = 0;
      for (int key = 0; key <= 254 && r == 0 && !outcome.failed(); ++key) {
        args.key = static_cast<std::uint8_t>(key);
        r = row.worker(args);
      }
      return r;
    }
    case repeat_rule::unchanged_255: {
      int r = 0;
      for (int n = 0; n < 255 && r == 0 && !outcome.failed(); ++n) r = row.worker(args);
      return r;
    }
  }
  return 0;
}

command_result run_body(const command_row& row, int id, platform::ui& ui) {
  for (const notice& n : row.notices)
    if (!notice_lets_pass(n.flags, ui.message_box(n.text, n.caption, n.flags))) return command_result::ended;

  command_args args;
  args.id = id;
  args.ui = &ui;

  if (row.input == input_kind::file) {
    auto picked = pick_input_file(ui, row.filter);
    if (!picked) {
      ui.message_box(text_file_problem, caption_plain, platform::mb_ok);
      return command_result::ended;
    }
    args.input = *picked;
  } else if (row.input == input_kind::folder) {
    auto picked = pick_output_folder(ui, row.input_title, platform::pick_role::input);
    if (!picked) {
      ui.message_box(text_invalid_path, caption_plain, platform::mb_ok);
      return command_result::ended;
    }
    args.input = with_trailing_separator(*picked);
  }

  if (row.output == output_kind::folder || row.output == output_kind::file_in_folder) {
    auto picked = pick_output_folder(ui, row.output_title, platform::pick_role::output);
    if (!picked) {
      ui.message_box(text_bad_output, caption_plain, platform::mb_ok);
      return command_result::ended;
    }
    args.output = row.append_separator ? with_trailing_separator(*picked) : *picked;
    if (row.output == output_kind::file_in_folder) {
      std::string name = args.input.stem().native();
      name += row.output_extension;
      args.output_file = args.output / name;
    }
  } else if (row.output == output_kind::derived && row.derive) {
    args.output_file = row.derive(args.input);
  }

  // Writing the output would truncate the input before it is read.
  if (!args.output_file.empty() && same_existing_file(args.input, args.output_file)) {
    ui.message_box(text_output_same_as_input, caption_plain, platform::mb_iconwarning);
    return command_result::ended;
  }

  if (!row.worker) return command_result::ended;

  // Outputs go only where the user pointed, through real folders beneath it.
  std::optional<platform::output_root_scope> root;
  if (!args.output.empty())
    root.emplace(args.output);
  else if (!args.output_file.empty())
    root.emplace(args.output_file.parent_path());

  run_outcome outcome;
  int result = 0;
  if (row.busy)
    ui.run_busy("処理中です…", [&] { result = call_worker(row, args, outcome); });
  else
    result = call_worker(row, args, outcome);
  // Whatever the worker returned, a run that failed to write something does not succeed.
  if (outcome.failed()) {
    show_unshown(ui, outcome);
    return command_result::ended;
  }
  show_unshown(ui, outcome);
  return row.report ? row.report(result, args) : report_standard()(result, args);
}

// One command at a time: a command that arrives while another runs (a menu
// event taken by a box's own message loop) is dropped, as the window would not
// have taken it before the first returned.
bool g_command_running = false;

struct running_mark {
  running_mark() { g_command_running = true; }
  ~running_mark() { g_command_running = false; }
  running_mark(const running_mark&) = delete;
  running_mark& operator=(const running_mark&) = delete;
};

}  // namespace

command_result run_command(const command_table& table, int id, platform::ui& ui) {
  const command_row* row = table.find(id);
  if (!row) return command_result::not_found;
  if (g_command_running) return command_result::ended;
  running_mark mark;
  try {
    return run_body(*row, id, ui);
  } catch (const std::exception& e) {
    // Last line of defence: a worker's failure must never take the window down
    // or pass for success.
    std::string text = "処理中にエラーが発生しました\n";
    text += e.what();
    ui.message_box(text, caption_plain, platform::mb_iconerror);
    return command_result::ended;
  }
}

command_result run_command(int id, platform::ui& ui) { return run_command(standard_command_table(), id, ui); }

}  // namespace qm
