// The Ogg stream carvers' commands: GLOBAL LOAD's Ogg modes and まじかる☆ている.
#include "converter/app/command_table.h"
#include "converter/extractors/ogg_carvers.h"

#include <string>
#include <string_view>

namespace qm {

namespace {

// Begins with a line break because it is joined directly to the general mode text.
constexpr std::string_view ogg_text =
    "\n自動解析モードでは暗号化されているパッケージファイルに対して自動で解析を実行します。\n"
    "アーカイブ情報の存在しないパッケージに対しても自動解析を実施し、高確率で抽出可能です。\n";

// Builds the row shared by the stereo and mono commands. The notice is the general text, then the
// Ogg text, then a sentence naming the mode: "st" gives "OggVorbis(st)→PCM". `mode` is wording
// only; the channel handling comes from `worker`, so the two must be paired correctly by the
// caller.
void add_global_ogg(command_table& table, int id, std::string_view mode, worker_fn worker) {
  command_row row = file_row(id, "All Ogg Data", "*.*", std::move(worker));
  std::string text(text_global_mode);
  text += ogg_text;
  text += "このモードはOggVorbis(";
  text += mode;
  text += ")→PCM展開抽出を実施します。";
  row.notices.push_back({std::move(text), std::string(caption_plain), platform::mb_iconinformation});
  row.repeat = repeat_rule::unchanged_255;
  row.report = report_found(carve_nothing_found);
  table.add(std::move(row));
}

}  // namespace

void register_ogg_carvers_commands(command_table& table) {
  const std::string vendor(ogg_vendor_text);
  // Apart from its label and carving function, this matches the mono command below: same vendor
  // text, extension and back-off.
  add_global_ogg(table, 224, "st", with_args(carve_ogg_pieces_stereo, vendor, ".wav", ogg_vendor_back_off));
  add_global_ogg(table, 226, "mo", with_args(carve_ogg_pieces_mono, vendor, ".wav", ogg_vendor_back_off));
  {
    // This command and the next share a description and pattern, so the picked id alone chooses
    // voice or BGM. The folder title states the free space needed, 1900MB here against 500MB
    // there.
    command_row row = file_row(223, "MagicalTail GameData", "*.bin", extract_magicaltail_voice);
    row.output_title = "展開後の保存先を指定(空き領域が1900MB必要です)";
    row.report = report_found(carve_nothing_found);
    table.add(std::move(row));
  }
  {
    command_row row = file_row(225, "MagicalTail GameData", "*.bin", extract_magicaltail_bgm);
    row.output_title = "展開後の保存先を指定(空き領域が500MB必要です)";
    row.report = report_found(carve_nothing_found);
    table.add(std::move(row));
  }
}

}  // namespace qm
