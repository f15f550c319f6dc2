// The commands around the compressor: the certificate generator (216) and the
// nine launches of carried programs (203 starts the compressor itself).
#include "converter/app/certificate_generator.h"
#include "converter/app/command_table.h"
#include "converter/app/launcher.h"
#include "converter/toolkit/run_outcome.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qm {

namespace {

constexpr int certificate_written = 1;
constexpr int certificate_failed = 0;
constexpr int certificate_kept = -1;

// A lost certificate loses every container made with it: never replace one unasked.
int generate_certificate(platform::ui& ui, const command_args& a) {
  const std::filesystem::path path = a.output / "qmp_gencert.crt";
  std::error_code ec;
  struct stat st {};
  // Asked of the folder the door opened, where the certificate is written.
  if (platform::output_entry_status(path, st, ec)) {
    if (!S_ISREG(st.st_mode)) {
      record_failure(path.native() + ": " + text_cannot_write(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
      return certificate_failed;
    }
    if (ui.message_box(text_overwrite_question(path), caption_plain, platform::mb_iconquestion | platform::mb_yesno) !=
        platform::id_yes)
      return certificate_kept;
  }
  // A picked folder not there yet is made, as for every other output.
  if (!make_output_folder(a.output)) return certificate_failed;
  int error = 0;
  if (write_compression_certificate(path, &error)) return certificate_written;
  if (error != 0) record_failure(path.native() + ": " + text_cannot_write(error));
  return certificate_failed;
}

command_result report_certificate(int r, platform::ui& ui, const command_args&) {
  if (r == certificate_written) {
    ui.message_box(text_completed, caption_spaced, platform::mb_iconinformation);
    return command_result::success;
  }
  if (r == certificate_failed) ui.message_box(text_bad_output, caption_plain, platform::mb_ok);
  return command_result::ended;
}

}  // namespace

void register_compressor_commands(command_table& table) {
  {
    command_row row;
    row.id = 216;
    row.notices.push_back(
        {"ｾｷｭﾘﾃｨ圧縮用の圧縮証明書を生成します\nこのファイルを使用して圧縮したファイルに対して展開処理をする場合\nこの"
         "証明書ファイル以外では展開できません。\nファイルを紛失した場合、2度と復元できません。\nファイルは｢qmp_"
         "gencert.crt｣というファイル名で出力されます。\nファイル名は任意のものに変更可能です。",
         std::string(caption_plain), platform::mb_iconinformation});
    row.output = output_kind::folder;
    row.worker = generate_certificate;
    row.report = report_certificate;
    table.add(std::move(row));
  }
  for (const launcher_entry& e : launcher_entries()) {
    command_row row;
    row.id = e.command_id;
    if (!e.description.empty())
      row.notices.push_back({std::string(e.description), std::string(caption_plain), e.flags});
    row.worker = [](platform::ui& ui, const command_args& a) { return launch_carried_program(ui, a.id); };
    // A launch shows no completion box, whatever the program did.
    row.report = [](int, platform::ui&, const command_args&) { return command_result::ended; };
    table.add(std::move(row));
  }
}

}  // namespace qm
