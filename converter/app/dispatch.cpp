#include "converter/app/dispatch.h"

#include "converter/app/command_table.h"
#include "converter/app/pickers.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/staged_output.h"
#include "converter/toolkit/system_texts.h"
#include "platform/files.h"
#include "platform/output_root.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>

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
int call_worker(const command_row& row, platform::ui& ui, command_args& args, const run_outcome& outcome) {
  switch (row.repeat) {
    case repeat_rule::once:
      return row.worker(ui, args);
    case repeat_rule::trial_keys: {
      int r = 0;
      for (int key = 0; key <= 254 && r == 0 && !outcome.failed(); ++key) {
        args.key = static_cast<std::uint8_t>(key);
        r = row.worker(ui, args);
      }
      return r;
    }
    case repeat_rule::unchanged_255: {
      int r = 0;
      for (int n = 0; n < 255 && r == 0 && !outcome.failed(); ++n) r = row.worker(ui, args);
      return r;
    }
  }
  return 0;
}

// The command's ui as its worker sees it, counting the boxes that tell the
// user something (a question asks): a run that ends without one has not yet said why.
class counting_ui final : public platform::ui {
 public:
  explicit counting_ui(platform::ui& inner) : inner_(inner) {}
  int boxes() const { return boxes_; }

  int message_box(std::string_view text, std::string_view caption, unsigned flags) override {
    if ((flags & 0xF) == platform::mb_ok) ++boxes_;
    return inner_.message_box(text, caption, flags);
  }
  std::optional<std::filesystem::path> pick_file(std::string_view title, std::string_view ok_label,
                                                 const std::vector<platform::file_filter>& filters) override {
    return inner_.pick_file(title, ok_label, filters);
  }
  std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& start,
                                                   platform::pick_role role) override {
    return inner_.pick_folder(title, start, role);
  }
  std::optional<std::string> pick_from_list(std::string_view title, const std::vector<std::string>& choices) override {
    return inner_.pick_from_list(title, choices);
  }
  bool show_about(std::string_view program_name) override { return inner_.show_about(program_name); }
  bool show_missing_dialog() override { return inner_.show_missing_dialog(); }
  void run_busy(std::string_view text, const std::function<void()>& work) override { inner_.run_busy(text, work); }
  int run_main_window(const platform::window_spec& spec, const std::function<void(int)>& on_command) override {
    return inner_.run_main_window(spec, on_command);
  }
  void close_main_window() override { inner_.close_main_window(); }
  void place_main_window(bool visible, bool centred) override { inner_.place_main_window(visible, centred); }

 private:
  platform::ui& inner_;
  std::atomic<int> boxes_{0};
};

// While alive, what boxes through the current ui (the toolkit's copiers, which
// are handed no ui) boxes through `u`, so the count sees it.
class current_ui_scope {
 public:
  current_ui_scope(platform::ui& command_ui, platform::ui& u) : swapped_(platform::current_ui_if_set() == &command_ui) {
    if (swapped_) platform::set_current_ui(&u);
  }
  ~current_ui_scope() {
    if (swapped_) platform::set_current_ui(previous_);
  }
  current_ui_scope(const current_ui_scope&) = delete;
  current_ui_scope& operator=(const current_ui_scope&) = delete;

 private:
  platform::ui* previous_ = platform::current_ui_if_set();
  bool swapped_;
};

// Lines about the picks, in one box of their own: they name no file that was to be written.
void show_pick_problems(platform::ui& ui, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  ui.message_box(text, caption_plain, platform::mb_iconwarning);
}

std::string shown_path(const std::filesystem::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Why the picks cannot serve, for a run that ended without a word of its own; the
// picked output folder as the door opened it.
std::vector<std::string> picks_in_words(const command_row& row, const command_args& args,
                                        const platform::output_root_scope* root) {
  std::vector<std::string> lines;
  std::error_code ec;
  if (row.input == input_kind::file) {
    if (!platform::open_regular_for_reading(args.input, ec))
      lines.push_back(args.input.filename().string() + ": 開けません（" + text_reason(ec.value()) + "）");
  } else if (row.input == input_kind::folder) {
    // Without the "/" the dispatch added, so that a file is seen as one.
    const std::string folder = shown_path(args.input);
    if (!std::filesystem::exists(folder, ec))
      lines.push_back(folder + ": 開けません（" + text_reason(ENOENT) + "）");
    else if (!std::filesystem::is_directory(folder, ec))
      lines.push_back(folder + ": 開けません（" + std::string(text_not_a_folder) + "）");
  }
  // A missing output folder is made by the first write into it; one that could not be was said before the run.
  if (!args.output.empty() && root)
    if (const std::error_code refused = root->write_refusal())
      lines.push_back(shown_path(args.output) + ": " +
                      text_with_reason(text_output_unwritable, text_reason(refused.value())));
  return lines;
}

command_result run_body(const command_row& row, int id, platform::ui& ui) {
  for (const notice& n : row.notices)
    if (!notice_lets_pass(n.flags, ui.message_box(n.text, n.caption, n.flags))) return command_result::ended;

  command_args args;
  args.id = id;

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

  if (!row.worker) return command_result::ended;

  // An input that is not a regular file (a named pipe, a device) is refused at
  // once: reading one could wait for ever.
  if (row.input == input_kind::file) {
    std::error_code ec;
    const auto type = std::filesystem::status(args.input, ec).type();
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular &&
        type != std::filesystem::file_type::directory && !platform::open_regular_for_reading(args.input, ec)) {
      show_pick_problems(ui, {args.input.filename().string() + ": 開けません（" + text_reason(ec.value()) + "）"});
      return command_result::ended;
    }
  }

  // Outputs go only where the user pointed, through real folders beneath the
  // folder it was when first opened. A missing picked folder is made by the
  // first write into it; one beside the input is the input's own.
  std::optional<platform::output_root_scope> root;
  if (!args.output.empty())
    root.emplace(args.output);
  else if (!args.output_file.empty())
    root.emplace(args.output_file.parent_path(), platform::missing_root::leave);

  run_outcome outcome;
  // A picked folder that cannot be opened, or plainly cannot be made, is said once, not for each output.
  if (!args.output.empty() && root->error()) {
    record_failure(picked_folder_line(args.output, root->error().value()));
    show_unshown(ui, outcome);
    return command_result::ended;
  }
  // Writing the output would truncate the input before it is read: asked of the folder it is written into.
  if (!args.output_file.empty() && output_is_input(args.input, args.output_file)) {
    ui.message_box(text_output_same_as_input, caption_plain, platform::mb_iconwarning);
    return command_result::ended;
  }
  counting_ui told(ui);
  int result = 0;
  {
    const current_ui_scope scope(ui, told);
    if (row.busy)
      ui.run_busy(text_busy, [&] { result = call_worker(row, told, args, outcome); });
    else
      result = call_worker(row, told, args, outcome);
  }
  // One that only its first output found it could not make: said once too, for all of them.
  if (root && outcome.picked_folder_failed())
    record_failure(
        picked_folder_line(args.output.empty() ? args.output_file.parent_path() : args.output, root->error().value()));
  // Whatever the worker returned, a run that failed to write something does not succeed.
  if (outcome.failed()) {
    show_unshown(ui, outcome);
    return command_result::ended;
  }
  show_unshown(ui, outcome);
  const command_result r = row.report ? row.report(result, told, args) : report_standard()(result, told, args);
  // A run that ended without a word: what is wrong with the picks, when something is.
  if (r != command_result::success && told.boxes() == 0)
    show_pick_problems(ui, picks_in_words(row, args, root ? &*root : nullptr));
  return r;
}

}  // namespace

bool make_output_folder(const std::filesystem::path& folder) {
  // Through the door even when it exists by name: the name may no longer lead into the picked folder.
  std::error_code ec;
  if (platform::make_output_folders(folder, ec)) return true;
  if (!failed_for_picked_folder(ec.value()))
    record_failure(shown_path(folder) + ": " + text_with_reason(text_output_folder_not_made, text_reason(ec.value())));
  return false;
}

namespace {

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
  // Last line of defence: a worker's failure must never take the window down
  // or pass for success, and it is said in words.
  auto failed = [&ui](std::string_view why) {
    ui.message_box("処理中にエラーが発生しました\n" + std::string(why), caption_plain, platform::mb_iconerror);
    return command_result::ended;
  };
  try {
    return run_body(*row, id, ui);
  } catch (const std::bad_alloc&) {
    return failed(text_no_memory);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

command_result run_command(int id, platform::ui& ui) { return run_command(standard_command_table(), id, ui); }

}  // namespace qm
