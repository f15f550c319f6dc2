// The menu's media tools: WAVE and Ogg Vorbis both ways, PNG to BMP, and the
// CPU benchmark.
#include "converter/app/command_table.h"
#include "converter/app/cpu_benchmark.h"
#include "converter/media/ogg_vorbis.h"
#include "converter/media/png_to_bmp.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/paths.h"
#include "converter/toolkit/run_outcome.h"
#include "platform/clock.h"
#include "platform/output_root.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

namespace {

// The size of the file the run wrote, as the output door finds it; -1 when it is not one.
std::int64_t written_size(const std::filesystem::path& file) {
  struct stat st {};
  std::error_code ec;
  return platform::output_entry_status(file, st, ec) && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size)
                                                                            : -1;
}

// The encoder's report names both files with their sizes.
command_result report_compression(int result, platform::ui& ui, const command_args& a) {
  if (result == 0) return command_result::ended;
  const std::string text =
      "              変換完了                  \n"
      "                                        \n"
      "OriginalData  :[" +
      a.input.string() + "]:" + std::to_string(get_file_size(a.input)) +
      "bytes\n"
      "CompressedData:[" +
      a.output_file.string() + "]:" + std::to_string(written_size(a.output_file)) + "Bytes\n";
  ui.message_box(text, caption_spaced, platform::mb_iconinformation);
  return command_result::success;
}

// A picture that does not read leaves the window quiet (the log says why); one too
// large, or that met too little memory, is named in the run's list with the reason.
int convert_picked_png(platform::ui&, const command_args& a) {
  png_to_bmp_failure why{};
  const int r = convert_png_to_bmp(a.input, a.output_file, &why);
  if (r != 0) return r;
  const std::string_view reason = png_to_bmp_failure_text(why);
  log_note(a.input.string(), text_with_reason("PNG から BMP に変換できませんでした", reason));
  if (!reason.empty()) record_failure(a.output_file.filename().string() + ": " + std::string(reason));
  return r;
}

}  // namespace

void register_media_commands(command_table& table) {
  {
    command_row row = file_tool_row(
        40120, "WAVE Sound (*.wav)", "*.wav", ".ogg",
        [](platform::ui& ui, const command_args& a) { return convert_wav_to_ogg(ui, a.input, a.output_file); });
    row.report = report_compression;
    table.add(std::move(row));
  }
  {
    // The picked .ogg stays: only the extractors have the decoder remove its input.
    command_row row =
        file_tool_row(0, "Ogg Vorbis PCM (*.ogg)", "*.ogg", ".wav", [](platform::ui& ui, const command_args& a) {
          return convert_ogg_to_wav(ui, a.input, a.output_file, 2, delete_input::no);
        });
    table.add_ids({40121, 40098}, row);
  }
  {
    command_row row = file_tool_row(40099, "Portable Network Graphics (*.png)", "*.png", ".bmp", convert_picked_png);
    row.report = report_text(text_converted);
    table.add(std::move(row));
  }
  table.add(cpu_benchmark_row(platform::system_clock()));
}

}  // namespace qm
