// The converter's commands as data: one row per command id, run by the common
// body in dispatch.cpp (notices, input pick, output pick, worker, report).
//
// Adding a family's commands
// ---------------------------
// 1. Beside the others in converter/app/, write <family>_commands.cpp with
//        void qm::register_<family>_commands(qm::command_table& table)
//    that calls table.add(row) (or table.add_ids({...}, row) for ids that share
//    a body) once per command. Build each row with the builder of its picks
//    below (file_row, file_tool_row, folder_row). Every worker takes
//    (platform::ui&, const command_args&); one that takes more gets the row's
//    own arguments through with_args, e.g.
//        table.add(file_row(40253, "GIFT GameData", "*.pak", extract_gift_gamedata));
//        table.add(folder_row(40023, px_folder_title, with_args(convert_triangle_heart3_px, 1, 33, 0)));
// 2. Add the one line QM_COMMAND_MODULE(<family>) to command_modules.inc;
//    command_modules.cpp declares and calls every register function listed
//    there to build the standard table.
// A command whose worker does not exist yet gets no row at all: an id without
// a row does nothing (no box, no pick), which is exactly what unknown ids do.
#pragma once

#include "converter/app/dispatch.h"
#include "converter/toolkit/command_args.h"
#include "converter/toolkit/system_texts.h"
#include "platform/ui.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

inline constexpr std::string_view default_output_title = "展開後の保存先を指定";

// The one shape of a worker: the ui it boxes on and the command's picks.
using worker_fn = std::function<int(platform::ui&, const command_args&)>;

// A worker that takes more than the picks: the row's own arguments follow
// (ui, args) in the order the row gives them, e.g. a mode keyword, a BMP flag,
// a title count. A true result counts as 1.
template <class F, class... Extra>
worker_fn with_args(F f, Extra... extra) {
  return [f, extra...](platform::ui& ui, const command_args& a) -> int { return f(ui, a, extra...); };
}

// Turns the worker's result into the boxes the user sees and the command's result.
using report_fn = std::function<command_result(int result, platform::ui&, const command_args&)>;

struct notice {
  std::string text;
  std::string caption;
  unsigned flags = platform::mb_iconinformation;
};

enum class input_kind { none, file, folder };
enum class output_kind {
  none,
  folder,          // output folder pick
  file_in_folder,  // output folder pick; output_file = folder + input's base name + extension
  derived,         // no pick; output_file = derive(input)
};
enum class repeat_rule {
  once,
  trial_keys,     // key 0, 1, ... 254 until a call returns nonzero (255 is never tried)
  unchanged_255,  // the same arguments at most 255 times until a call returns nonzero
};

struct command_row {
  int id = 0;
  std::vector<notice> notices;

  input_kind input = input_kind::none;
  std::string filter;       // input_kind::file: filter bytes with their embedded NULs
  std::string input_title;  // input_kind::folder: browser title

  output_kind output = output_kind::none;
  std::string output_title{default_output_title};
  std::string output_extension;  // output_kind::file_in_folder, e.g. ".wav"
  std::function<std::filesystem::path(const std::filesystem::path& input)> derive;
  bool append_separator = true;  // false: the output folder is passed exactly as picked

  worker_fn worker;  // empty: the body ends after its notices (and picks)
  bool busy = true;  // the worker runs under the busy indicator; false for dialogs of the frame
  repeat_rule repeat = repeat_rule::once;
  report_fn report;  // empty: report_standard()
};

class command_table {
 public:
  // Rejects a second row for the same id: two modules claiming one id is a bug.
  void add(command_row row) {
    int id = row.id;
    if (!rows_.emplace(id, std::move(row)).second)
      throw std::logic_error("command id registered twice: " + std::to_string(id));
  }
  // Several ids sharing one body; the worker still sees the id it was called with.
  void add_ids(std::initializer_list<int> ids, const command_row& row) {
    for (int id : ids) {
      command_row r = row;
      r.id = id;
      add(std::move(r));
    }
  }
  const command_row* find(int id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
  }
  bool contains(int id) const { return rows_.count(id) != 0; }
  std::vector<int> ids() const {
    std::vector<int> v;
    v.reserve(rows_.size());
    for (const auto& [id, row] : rows_) v.push_back(id);
    return v;
  }
  std::size_t size() const { return rows_.size(); }

 private:
  std::map<int, command_row> rows_;
};

// ---- Row builders ------------------------------------------------------------

// The filter text of a file pick: description, NUL, pattern, two NULs.
inline std::string filter(std::string_view description, std::string_view pattern) {
  std::string f(description);
  f += '\0';
  f += pattern;
  f.append(2, '\0');
  return f;
}

// A file pick, then an output folder pick.
inline command_row file_row(int id, std::string_view description, std::string_view pattern, worker_fn worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::file;
  row.filter = filter(description, pattern);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

// Makes a picked output folder that does not exist yet, as the extractors make
// theirs when they first write. False, with the reason recorded for the run,
// when it cannot be made.
bool make_output_folder(const std::filesystem::path& folder);

// A file pick, then an output folder pick; the worker writes the input's base name
// with `extension` there. A missing folder is made first; when it cannot be, the
// run has recorded why and ends without calling the worker.
inline command_row file_tool_row(int id, std::string_view description, std::string_view pattern,
                                 std::string_view extension, worker_fn worker) {
  command_row row =
      file_row(id, description, pattern, [worker = std::move(worker)](platform::ui& ui, const command_args& a) {
        return make_output_folder(a.output) ? worker(ui, a) : 0;
      });
  row.output = output_kind::file_in_folder;
  row.output_extension = std::string(extension);
  return row;
}

// A folder pick titled `input_title`, then an output folder pick.
inline command_row folder_row(int id, std::string_view input_title, worker_fn worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::folder;
  row.input_title = std::string(input_title);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

// ---- Reports -------------------------------------------------------------

namespace detail {
inline command_result show_and_succeed(platform::ui& ui, std::string_view text, std::string_view caption) {
  ui.message_box(text, caption, platform::mb_iconinformation);
  return command_result::success;
}
}  // namespace detail

// Nonzero: "処理を完了しました"; zero: quiet. A few commands spell the caption without the blank.
inline report_fn report_standard(std::string_view caption = caption_spaced) {
  std::string c(caption);
  return [c](int r, platform::ui& ui, const command_args&) {
    return r != 0 ? detail::show_and_succeed(ui, text_completed, c) : command_result::ended;
  };
}
// Nonzero: `text` (e.g. "Done!", "変換完了"); zero: quiet.
inline report_fn report_text(std::string_view text, std::string_view caption = caption_spaced) {
  std::string t(text), c(caption);
  return [t, c](int r, platform::ui& ui, const command_args&) {
    return r != 0 ? detail::show_and_succeed(ui, t, c) : command_result::ended;
  };
}
// Status-style results: 0 is success, anything else quiet.
inline report_fn report_status_zero(std::string_view caption = caption_spaced) {
  std::string c(caption);
  return [c](int r, platform::ui& ui, const command_args&) {
    return r == 0 ? detail::show_and_succeed(ui, text_completed, c) : command_result::ended;
  };
}
// The character-status editor: 0 "Done!", -98 "処理を中断しました", anything else quiet.
inline report_fn report_status_editor() {
  return [](int r, platform::ui& ui, const command_args&) {
    if (r == 0) return detail::show_and_succeed(ui, "Done!", caption_spaced);
    if (r == -98) ui.message_box(text_cancelled, caption_spaced, platform::mb_iconinformation);
    return command_result::ended;
  };
}
// The carvers: the result `nothing` (a search that found nothing) says so and the
// run does not succeed; another nonzero result shows "処理を完了しました"; zero is quiet.
inline report_fn report_found(int nothing) {
  return [nothing](int r, platform::ui& ui, const command_args&) {
    if (r == nothing) {
      ui.message_box(text_nothing_found, caption_plain, platform::mb_iconinformation);
      return command_result::ended;
    }
    return r != 0 ? detail::show_and_succeed(ui, text_completed, caption_spaced) : command_result::ended;
  };
}
// A command whose whole work is a box of its own (the version box, the
// benchmark's scores): nonzero, that box was shown and the run succeeds with
// nothing more; zero: quiet.
inline report_fn report_shown() {
  return [](int r, platform::ui&, const command_args&) {
    return r != 0 ? command_result::success : command_result::ended;
  };
}
// The completion box whatever the worker returned.
inline report_fn report_always(std::string_view caption = caption_spaced) {
  std::string c(caption);
  return [c](int, platform::ui& ui, const command_args&) { return detail::show_and_succeed(ui, text_completed, c); };
}

// ---- Output names ----------------------------------------------------------

// The input path less its last `drop` characters (UTF-8 code points, never
// reaching into the folder part), followed by `suffix`.
inline std::filesystem::path replace_name_tail(const std::filesystem::path& input, std::size_t drop,
                                               std::string_view suffix) {
  std::string name = input.filename().native();
  std::vector<std::size_t> starts;  // byte offset of each code point
  for (std::size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() >= drop) name.resize(starts[starts.size() - drop]);
  name += suffix;
  return input.parent_path() / name;
}

// The table every caller of run_command(id, ui) uses: the rows of every module.
const command_table& standard_command_table();

// The common body over any table (tests run it over a table of their own).
command_result run_command(const command_table& table, int id, platform::ui& ui);

// Ids of menu items that have no body: choosing them does nothing.
inline constexpr int ids_without_body[] = {40079, 40080, 40081, 40082, 40083, 40084, 40090, 40127, 40138,
                                           40168, 40198, 40200, 40203, 40204, 40207, 40208, 40244};

}  // namespace qm
