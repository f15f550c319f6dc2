// Menu commands of the plain index-table archive extractors.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/plain_index_archives.h"

namespace qm {

namespace {

using namespace std::string_view_literals;
using std::filesystem::path;

// The filter text: description, NUL, pattern, two NULs.
std::string filter(std::string_view description, std::string_view pattern) {
  // For "GIFT GameData" and "*.pak" the result is 13 + 1 + 5 + 2 = 21 bytes.
  std::string f(description);
  f += '\0';
  f += pattern;
  // The sv suffix matters: appended as a plain C string, this literal would count as empty and the
  // closing NULs would be missing.
  f += "\0\0"sv;
  return f;
}

using plain_worker = int (*)(platform::ui&, const path&, const path&);

// Covers the common shape: one picked file in, one folder out, no notice. The lambda keeps the
// worker pointer and unpacks the arguments for it, so a.ui must not be null.
command_row archive_row(int id, std::string_view description, std::string_view pattern, plain_worker worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::file;
  row.filter = filter(description, pattern);
  row.output = output_kind::folder;
  row.worker = [worker](command_args& a) { return worker(*a.ui, a.input, a.output); };
  return row;
}

}  // namespace

void register_plain_archive_commands(command_table& table) {
  table.add(archive_row(40253, "GIFT GameData", "*.pak", extract_gift_gamedata));
  // Both UNiSON SHIFT commands accept any *.vct file; picking the BGM and SE command or the voice
  // command is what selects the extractor.
  table.add(archive_row(40035, "UNiSON SHIFT Archive", "*.vct", extract_unison_shift_bgm_se));
  table.add(archive_row(40058, "UNiSON SHIFT Archive", "*.vct", extract_unison_shift_voice));
  table.add(archive_row(40088, "Witch Archive", "*.arc", extract_milkyway_witch_archive));
  // The row's own id is 0 because the real ids come from the list, which puts one row under two
  // menu items.
  table.add_ids({40019, 40044}, archive_row(0, "LIBID CG Pack", "*.bid", extract_libido_cg_pack));
  table.add(archive_row(40211, "Augst Data Pac", "*.nsa", extract_august_nsa));
  table.add(archive_row(40232, "はにはにGameData", "*.nsa", extract_hanihani_nsa));
  table.add(archive_row(40233, "Patisserie DataHeader", "*.lst", extract_patisserie_lst_archive));
  table.add(archive_row(40213, "すたじお緑茶GameData", "*.uni", extract_ryokucha_uni));
  table.add(archive_row(211, "Xuse CG Archive", "*.aif", extract_xuse_cg_archive));
  // Voice and SE archives go through the same extractor and differ only in the pattern offered:
  // names starting with "BV" here, *.dat below.
  table.add(archive_row(212, "Xuse Voice Archive", "BV*", extract_xuse_voice_se_archive));
  table.add(archive_row(213, "Xuse SE Archive", "*.dat", extract_xuse_voice_se_archive));
  table.add(archive_row(214, "Xuse Music Archive", "bgm0000.dat", extract_xuse_music_archive));

  {
    // Filled in by hand because this command asks a question first and its worker goes through
    // entry::owner_in_out_id, neither of which archive_row provides.
    command_row row;
    // The text explains that files are extracted without conversion to WAV and asks whether to go
    // on, hence the Yes and No buttons.
    row.notices.push_back(
        {"現在開発途中のため、現バージョンでは パッケージ分離→XPCM形式単体ファイル→WAV形式 への一括変換処理を行わずに "
         "パッケージファイルからの抽出のみを実行します。\nなお、現バージョンでもXPCM形式をWAVに変換する機能は実装されて"
         "いますのでBGM等のデータ変換コマンドを利用することで変換可能です。\n抽出を実行する場合は [はい] を、中止する場合は "
         "[いいえ] をクリックしてください。  このまま抽出作業を続行しますか？",
         std::string(caption_spaced), platform::mb_yesno | platform::mb_iconinformation});
    row.input = input_kind::file;
    row.filter = filter("circus voice pack", "*.dat");
    row.output = output_kind::folder;
    row.worker = entry::owner_in_out_id(extract_circus_voice_pack);
    table.add_ids({40103, 40105}, row);

    // The grayed titles have no name width: the worker refuses them before anything is asked.
    command_row refused;
    // The worker is the same as for the two active titles, so the refusal is its own decision.
    // Notices, input, filter and output keep their defaults.
    refused.worker = entry::owner_in_out_id(extract_circus_voice_pack);
    table.add_ids({40104, 40106}, refused);
  }
}

}  // namespace qm
