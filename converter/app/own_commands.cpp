// The converter's own small commands: the frame's commands, the regrips-wav
// converter and the items that only say why they do nothing.
#include "converter/app/command_table.h"
#include "converter/app/frame.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/range_copy.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/system_texts.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string_view>

namespace qm {

namespace {

// Every byte b of the input written as 255 - b. Returns the copier's status (0 done).
int convert_regrips_wav(platform::ui& ui, const std::filesystem::path& input, const std::filesystem::path& output) {
  std::int64_t size = get_file_size(input);
  if (size < 0) return range_copy_no_input;
  // The copier addresses 32-bit offsets; a larger file would be cut short silently.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    ui.message_box("ファイルが大きすぎるため処理できません", caption_plain, platform::mb_iconwarning);
    return range_copy_bad_range;
  }
  const int status =
      copy_range_subtract_from_key(0, static_cast<std::uint32_t>(size), input, output, 0xFF, mode_create);
  // The command shows no box of its own for a failed write: the run's list says why.
  if (status == range_copy_no_output)
    record_failure(output.filename().string() + ": 書き出せません（" + text_reason(last_output_error()) + "）");
  else if (status == range_copy_no_buffer)
    record_failure(output.filename().string() + ": 書き出せません（" + text_reason(ENOMEM) + "）");
  return status;
}

command_row notice_only(std::string_view text) {
  command_row row;
  row.notices.push_back({std::string(text), std::string(caption_plain), platform::mb_iconinformation});
  return row;
}

template <void (*F)(platform::ui&)>
command_row frame_row() {
  command_row row;
  // Quitting and the dialog that is never made show no completion box: "ended" whatever happened.
  row.worker = [](platform::ui& ui, const command_args&) {
    F(ui);
    return 0;
  };
  row.report = [](int, platform::ui&, const command_args&) { return command_result::ended; };
  row.busy = false;
  return row;
}

// The version box is the whole of the command's work.
command_row about_row() {
  command_row row;
  row.worker = [](platform::ui& ui, const command_args&) { return about_command(ui) ? 1 : 0; };
  row.report = report_shown();
  row.busy = false;
  return row;
}

}  // namespace

void register_own_commands(command_table& table) {
  {
    command_row row = file_tool_row(
        40228, "regrips sound", "*.wrg", ".wav",
        [](platform::ui& ui, const command_args& a) { return convert_regrips_wav(ui, a.input, a.output_file); });
    row.report = report_status_zero();
    table.add(std::move(row));
  }

  table.add_ids({204, 205, 208, 40209}, notice_only("現在、この機能は実装されていません。"));
  table.add_ids({40252}, notice_only("不具合が発見されたため、停止しております"));

  table.add_ids({40002}, about_row());
  table.add_ids({40003}, frame_row<quit_command>());
  table.add_ids({40130}, frame_row<plain_dialog_command>());
}

}  // namespace qm
