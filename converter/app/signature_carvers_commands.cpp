// The signature carvers' commands: GLOBAL LOAD (plain and automatic analysis)
// and the title carvers of 結い橋, 鈴がうたう日 and 眠れる森のお姫さま.
#include "converter/app/command_table.h"
#include "converter/extractors/signature_carvers.h"

#include <string>
#include <string_view>

namespace qm {

namespace {

// Starts with a line break because it follows the general mode text directly.
constexpr std::string_view auto_text =
    "\n自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
    "通常の抽出と比べ、最大で300倍の時間がかかります。(通常は数倍程度です)";

// `automatic` switches three things that belong together: the extra warning about run time, the
// repeat rule, and the result that counts as nothing found. Passing it with a worker that does not
// try keys would make the notice and the report disagree with the run.
void add_global(command_table& table, int id, std::string_view description, worker_fn worker, bool automatic) {
  command_row row = file_row(id, description, "*.*", std::move(worker));
  std::string text(text_global_mode);
  if (automatic) text += auto_text;
  row.notices.push_back({std::move(text), std::string(caption_plain), platform::mb_iconinformation});
  // Each key that finds nothing gives 0: only when the last one did was nothing found.
  if (automatic) row.repeat = repeat_rule::trial_keys;
  row.report = report_found(automatic ? 0 : carve_nothing_found);
  table.add(std::move(row));
}

}  // namespace

void register_signature_carvers_commands(command_table& table) {
  // Each of the JPEG and PNG signatures serves two commands, one plain and one automatic, so they
  // are passed on as named strings and not moved.
  const std::string jpeg_magic(jpeg_signature), png_magic(png_signature), riff_magic(riff_signature);
  // The RIFF carver is passed as it is, while the JPG and PNG commands share one general carver
  // that needs a signature and an extension bound to it.
  add_global(table, 194, "All PCM Data", carve_riff_pieces, false);
  add_global(table, 196, "All JPG Data", with_args(carve_magic_pieces, jpeg_magic, ".jpg"), false);
  add_global(table, 197, "All PNG Data", with_args(carve_magic_pieces, png_magic, ".png"), false);
  // In automatic mode PCM uses the general keyed carver as well, which is why the RIFF signature
  // is needed only here.
  add_global(table, 193, "All PCM Data", with_args(carve_keyed_magic_pieces, riff_magic, ".wav"), true);
  add_global(table, 198, "All JPG Data", with_args(carve_keyed_magic_pieces, jpeg_magic, ".jpg"), true);
  add_global(table, 195, "All PNG Data", with_args(carve_keyed_magic_pieces, png_magic, ".png"), true);

  // Takes a finished row by value, sets its report and hands it back, so the title commands can
  // wrap file_row in one expression. It adds no notice and no repeat rule.
  auto title_carver = [](command_row row) {
    row.report = report_found(carve_nothing_found);
    return row;
  };
  // Runs the same carver as command 194, but offers only *.bin files and shows no notice first.
  table.add(title_carver(file_row(201, "BIND-BIN Package", "*.bin", carve_riff_pieces)));
  table.add(title_carver(file_row(40117, "CsPack2 WAVEDATA", "cs_v*.dat", carve_cspack2_waves)));
  {
    // Kept in a variable so the notice can be added before the row goes into the table. The notice
    // warns that images are not turned into BMP, as that would take over ten times the space,
    // about 7GB.
    command_row row = title_carver(file_row(40118, "CsPack2 CG-DATA", "cs_hg2.dat", carve_cspack2_hg2_images));
    row.notices.push_back(
        {"現バージョンでは展開時の容量の関係で、パッケージの展開時にBMPへの自動変換を行いません。\n"
         "全ての画像をBMP形式へ変換した場合、元の10倍以上(7GB程度)の領域を必要とします。\n",
         std::string(caption_spaced), platform::mb_iconwarning});
    table.add(std::move(row));
  }
  // The pattern accepts any file, and "CG" is bound as the extractor's extra argument.
  table.add(title_carver(file_row(40022, "Tactics Archive", "*.*", with_args(extract_tactics_archive, "CG"))));
}

}  // namespace qm
