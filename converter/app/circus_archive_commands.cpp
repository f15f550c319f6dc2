// The menu commands of circus's voice packs.
#include "converter/app/command_table.h"
#include "converter/extractors/circus_archive.h"

#include <string>

namespace qm {

void register_circus_archive_commands(command_table& table) {
  command_row row = file_row(0, "circus voice pack", "*.dat", extract_circus_voice_pack);
  row.notices.push_back(
      {"現在開発途中のため、現バージョンでは パッケージ分離→XPCM形式単体ファイル→WAV形式 への一括変換処理を行わずに "
       "パッケージファイルからの抽出のみを実行します。\nなお、現バージョンでもXPCM形式をWAVに変換する機能は実装されて"
       "いますのでBGM等のデータ変換コマンドを利用することで変換可能です。\n抽出を実行する場合は [はい] "
       "を、中止する場合は "
       "[いいえ] をクリックしてください。  このまま抽出作業を続行しますか？",
       std::string(caption_spaced), platform::mb_yesno | platform::mb_iconinformation});
  table.add_ids({40103, 40105}, row);

  // The grayed titles have no name width: the worker refuses them before anything is asked.
  command_row refused;
  refused.worker = extract_circus_voice_pack;
  table.add_ids({40104, 40106}, refused);
}

}  // namespace qm
