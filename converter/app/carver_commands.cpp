// The carvers' commands: GLOBAL LOAD (plain and automatic analysis), the
// title carvers of 結い橋, 鈴がうたう日 and 眠れる森のお姫さま, and the Ogg
// stream carvers with まじかる☆ている.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/ogg_carvers.h"
#include "converter/extractors/signature_carvers.h"

namespace qm {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view global_text =
    "GLOBALモードでは、パッケージファイルに対してゲームタイトル・アーカイブ形式等に依存しない抽出が可能です。";
constexpr std::string_view auto_text =
    "\n自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
    "通常の抽出と比べ、最大で300倍の時間がかかります。(通常は数倍程度です)";
constexpr std::string_view ogg_text =
    "\n自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
    "アーカイブ情報の存在しないパッケージに対しても自動解析を実施し、高確率で抽出可能です。\n";

notice info(std::string text) { return {std::move(text), std::string(caption_plain), platform::mb_iconinformation}; }

command_row file_row(int id, std::string_view filter, worker_fn worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::file;
  row.filter = std::string(filter);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

void add_global(command_table& table, int id, std::string_view filter, worker_fn worker, bool automatic) {
  command_row row = file_row(id, filter, std::move(worker));
  std::string text(global_text);
  if (automatic) text += auto_text;
  row.notices.push_back(info(std::move(text)));
  if (automatic) row.repeat = repeat_rule::trial_keys;
  table.add(std::move(row));
}

void add_global_ogg(command_table& table, int id, std::string_view mode, worker_fn worker) {
  command_row row = file_row(id, "All Ogg Data\0*.*\0\0"sv, std::move(worker));
  std::string text(global_text);
  text += ogg_text;
  text += "このモードはOggVorbis(";
  text += mode;
  text += ")→PCM展開抽出を実施します。";
  row.notices.push_back(info(std::move(text)));
  row.repeat = repeat_rule::unchanged_255;
  table.add(std::move(row));
}

}  // namespace

void register_carver_commands(command_table& table) {
  constexpr auto pcm = "All PCM Data\0*.*\0\0"sv;
  constexpr auto jpg = "All JPG Data\0*.*\0\0"sv;
  constexpr auto png = "All PNG Data\0*.*\0\0"sv;
  const std::string jpeg_magic(jpeg_signature), png_magic(png_signature), riff_magic(riff_signature);

  add_global(table, 194, pcm, entry::in_out(carve_riff_pieces), false);
  add_global(table, 196, jpg, entry::in_out_magic(carve_magic_pieces, jpeg_magic, ".jpg"), false);
  add_global(table, 197, png, entry::in_out_magic(carve_magic_pieces, png_magic, ".png"), false);
  add_global(table, 193, pcm, entry::in_out_magic_key(carve_keyed_magic_pieces, riff_magic, ".wav"), true);
  add_global(table, 198, jpg, entry::in_out_magic_key(carve_keyed_magic_pieces, jpeg_magic, ".jpg"), true);
  add_global(table, 195, png, entry::in_out_magic_key(carve_keyed_magic_pieces, png_magic, ".png"), true);

  table.add(file_row(201, "BIND-BIN Package\0*.bin\0\0"sv, entry::in_out(carve_riff_pieces)));
  table.add(file_row(40117, "CsPack2 WAVEDATA\0cs_v*.dat\0\0"sv,
                     [](command_args& a) { return carve_cspack2_waves(*a.ui, a.input, a.output); }));
  {
    command_row row = file_row(40118, "CsPack2 CG-DATA\0cs_hg2.dat\0\0"sv, [](command_args& a) {
      return carve_cspack2_hg2_images(*a.ui, a.input, a.output);
    });
    row.notices.push_back({"現バージョンでは展開時の容量の関係で、パッケージの展開時にBMPへの自動変換を行いません。\n"
                           "全ての画像をBMP形式へ変換した場合、元の10倍以上(7GB程度)の領域を必要とします。\n",
                           std::string(caption_spaced), platform::mb_iconwarning});
    table.add(std::move(row));
  }
  table.add(file_row(40022, "Tactics Archive\0*.*\0\0"sv, entry::in_out_keyword(extract_tactics_archive, "CG")));

  add_global_ogg(table, 224, "st",
                 entry::in_out_search(carve_ogg_pieces_stereo, std::string(ogg_vendor_text), ".wav",
                                      ogg_vendor_back_off));
  add_global_ogg(table, 226, "mo",
                 entry::in_out_search(carve_ogg_pieces_mono, std::string(ogg_vendor_text), ".wav",
                                      ogg_vendor_back_off));
  {
    command_row row = file_row(223, "MagicalTail GameData\0*.bin\0\0"sv, entry::in_out_owner(extract_magicaltail_voice));
    row.output_title = "展開後の保存先を指定(空き領域が1900MB必要です)";
    table.add(std::move(row));
  }
  {
    command_row row = file_row(225, "MagicalTail GameData\0*.bin\0\0"sv, entry::in_out_owner(extract_magicaltail_bgm));
    row.output_title = "展開後の保存先を指定(空き領域が500MB必要です)";
    table.add(std::move(row));
  }
}

}  // namespace qm
