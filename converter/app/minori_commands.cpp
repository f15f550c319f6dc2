// Menu commands of minori's byte-negated archives: the ".pak" archives of wind
// and そよかぜのおくりもの, and the ".paz" of はるのあしおと.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/minori.h"

namespace qm {

namespace {

// The sound commands' information box: one wording, four places that differ.
notice sound_notice(std::string_view kind, std::string_view format, std::string_view factor, std::string_view space) {
  std::string t(kind);
  t += "ファイルは[Ogg Vorbis]形式で保存されているため\nWAVEファイル形式";
  t += format;
  t += "に自動で展開します。\n展開するとファイルサイズは";
  t += factor;
  t += "になります。\nこの作業を実行するには出力先に";
  t += space;
  t += "の空き領域を必要とします。";
  return {std::move(t), std::string(caption_spaced), platform::mb_ok | platform::mb_iconinformation};
}

notice script_question() {
  return {
      "スクリプト解析中のため、現バージョンでは簡易的な切り出しのみサポートします\n抽出を実行する場合は [OK] "
      "を、中止する場合は [ｷｬﾝｾﾙ] をクリックしてください\nこのまま抽出作業を続行しますか？",
      "info", platform::mb_okcancel | platform::mb_iconinformation};
}

using flag_worker = int (*)(const std::filesystem::path&, const std::filesystem::path&, int);
using plain_worker = int (*)(const std::filesystem::path&, const std::filesystem::path&);
using owner_worker = int (*)(const std::filesystem::path&, const std::filesystem::path&, platform::ui&);

void add_images(command_table& table, int plain_id, int bmp_id, std::string_view description, std::string_view pattern,
                flag_worker worker) {
  table.add(file_row(plain_id, description, pattern, entry::in_out_flag(worker, 0)));
  table.add(file_row(bmp_id, description, pattern, entry::in_out_flag(worker, 1)));
}

void add_script(command_table& table, int id, plain_worker worker) {
  command_row row = file_row(id, "wind Script Archive", "scr.pak", entry::in_out(worker));
  row.notices.push_back(script_question());
  table.add(std::move(row));
}

void add_sound(command_table& table, int id, std::string_view description, std::string_view pattern,
               owner_worker worker, notice n) {
  command_row row = file_row(id, description, pattern, entry::in_out_owner(worker));
  row.notices.push_back(std::move(n));
  table.add(std::move(row));
}

}  // namespace

void register_minori_commands(command_table& table) {
  constexpr std::string_view music = "(44.1kHz/16bit/st)", effects = "(22.05kHz/16bit/st)";

  add_images(table, 40095, 40124, "wind CG Archive", "bg.pak", extract_wind_bg_cg_pak);
  add_images(table, 40096, 40125, "wind CG Archive", "st.pak", extract_wind_chara_cg_pak);
  add_images(table, 40097, 40126, "wind System Archive", "sys.pak", extract_wind_sys_pak);
  add_script(table, 40100, extract_wind_script_pak);
  add_sound(table, 40119, "wind BGM Archive", "bgm.pak", extract_wind_bgm_pak,
            sound_notice("BGM", music, "約14倍", "[720MB]"));
  add_sound(table, 40122, "wind SE Archive", "se.pak", extract_wind_se_pak,
            sound_notice("効果音", effects, "約7倍", "80MB程度"));
  add_sound(table, 40123, "wind voice Archive", "voice.pak", extract_wind_voice_pak,
            sound_notice("音声", "", "6～10倍", "3.6GB程度"));

  add_images(table, 40214, 40215, "wind CG Archive", "bg.pak", extract_soyokaze_bg_cg_pak);
  add_images(table, 40216, 40217, "wind CG Archive", "st.pak", extract_soyokaze_chara_cg_pak);
  add_images(table, 40221, 40222, "wind System Archive", "sys.pak", extract_soyokaze_sys_pak);
  add_script(table, 40223, extract_soyokaze_script_pak);
  add_sound(table, 40218, "wind BGM Archive", "bgm.pak", extract_soyokaze_bgm_pak,
            sound_notice("BGM", music, "約14倍", "[700MB]"));
  add_sound(table, 40219, "wind SE Archive", "se.pak", extract_soyokaze_se_pak,
            sound_notice("効果音", effects, "約7倍", "65MB程度"));
  add_sound(table, 40220, "wind voice Archive", "voice.pak", extract_soyokaze_voice_pak,
            sound_notice("音声", "", "6～10倍", "600MB程度"));

  table.add(file_row(217, "wind CG Archive Type-2", "*.paz", entry::in_out(extract_minori_paz)));
}

}  // namespace qm
