// Menu commands of minori's byte-negated archives: the ".pak" archives of wind
// and そよかぜのおくりもの, and the ".paz" of はるのあしおと.
#include "converter/app/command_table.h"
#include "converter/extractors/minori.h"

#include <string>
#include <string_view>

namespace qm {

namespace {

// The sound commands' information box: one wording, four places that differ.
notice sound_notice(std::string_view kind, std::string_view format, std::string_view factor, std::string_view space) {
  // The pieces go in unchanged, so each must fit the Japanese sentence around it: "[720MB]" brings
  // its own brackets and "80MB程度" its own "about". An empty `format` simply leaves the sentence
  // without a sampling rate.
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

// The text tells the user to press Cancel to stop, so the box needs both buttons, unlike the sound
// notice with its single OK.
notice script_question() {
  return {
      "スクリプト解析中のため、現バージョンでは簡易的な切り出しのみサポートします\n抽出を実行する場合は [OK] "
      "を、中止する場合は [ｷｬﾝｾﾙ] をクリックしてください\nこのまま抽出作業を続行しますか？",
      "info", platform::mb_okcancel | platform::mb_iconinformation};
}

using archive_worker = int (*)(platform::ui&, const command_args&);
using image_worker = int (*)(platform::ui&, const command_args&, int);

// Each image archive has two commands: flag 0 keeps its PNG members, flag 1 makes them BMP files.
struct image_commands {
  // Two menu ids share one worker; the id picked decides which flag is bound to it.
  int plain_id, bmp_id;
  std::string_view description, pattern;
  image_worker worker;
};
// Both titles use the same descriptions and file patterns, so the dialog cannot tell them apart.
// Only the pairing of id and worker does, and a row with the wrong worker would still compile.
constexpr image_commands images[] = {
    {40095, 40124, "wind CG Archive", "bg.pak", extract_wind_bg_cg_pak},
    {40096, 40125, "wind CG Archive", "st.pak", extract_wind_chara_cg_pak},
    {40097, 40126, "wind System Archive", "sys.pak", extract_wind_sys_pak},
    {40214, 40215, "wind CG Archive", "bg.pak", extract_soyokaze_bg_cg_pak},
    {40216, 40217, "wind CG Archive", "st.pak", extract_soyokaze_chara_cg_pak},
    {40221, 40222, "wind System Archive", "sys.pak", extract_soyokaze_sys_pak},
};

// Description and pattern are the same for both script archives, so they stand in the registration
// loop instead of here.
struct script_command {
  int id;
  archive_worker worker;
};
constexpr script_command scripts[] = {{40100, extract_wind_script_pak}, {40223, extract_soyokaze_script_pak}};

constexpr std::string_view music = "(44.1kHz/16bit/st)", effects = "(22.05kHz/16bit/st)";

// The sound archives, with what their information box says of the output.
struct sound_command {
  int id;
  std::string_view description, pattern;
  archive_worker worker;
  // These four only fill the information box; the worker never receives them. A change in what an
  // extractor writes has to be carried over here by hand.
  std::string_view kind, format, factor, space;
};
// The views point at string literals, which live as long as the program, so the table can hold
// them without copies.
constexpr sound_command sounds[] = {
    {40119, "wind BGM Archive", "bgm.pak", extract_wind_bgm_pak, "BGM", music, "約14倍", "[720MB]"},
    {40122, "wind SE Archive", "se.pak", extract_wind_se_pak, "効果音", effects, "約7倍", "80MB程度"},
    {40123, "wind voice Archive", "voice.pak", extract_wind_voice_pak, "音声", "", "6～10倍", "3.6GB程度"},
    {40218, "wind BGM Archive", "bgm.pak", extract_soyokaze_bgm_pak, "BGM", music, "約14倍", "[700MB]"},
    {40219, "wind SE Archive", "se.pak", extract_soyokaze_se_pak, "効果音", effects, "約7倍", "65MB程度"},
    {40220, "wind voice Archive", "voice.pak", extract_soyokaze_voice_pak, "音声", "", "6～10倍", "600MB程度"},
};

}  // namespace

// Walks the three tables and adds one row per command, two for each image archive. The first image
// entry, for example, yields 40095 with flag 0 and 40124 with flag 1, both running
// extract_wind_bg_cg_pak.
void register_minori_commands(command_table& table) {
  for (const image_commands& c : images) {
    // with_args supplies the trailing int, since an image worker takes one argument more than the
    // script and sound workers, which are passed as they are.
    table.add(file_row(c.plain_id, c.description, c.pattern, with_args(c.worker, 0)));
    table.add(file_row(c.bmp_id, c.description, c.pattern, with_args(c.worker, 1)));
  }
  for (const script_command& c : scripts) {
    command_row row = file_row(c.id, "wind Script Archive", "scr.pak", c.worker);
    // The notice has to be added before the row is moved into the table.
    row.notices.push_back(script_question());
    table.add(std::move(row));
  }
  for (const sound_command& c : sounds) {
    command_row row = file_row(c.id, c.description, c.pattern, c.worker);
    row.notices.push_back(sound_notice(c.kind, c.format, c.factor, c.space));
    table.add(std::move(row));
  }

  // This archive has a single command: no flag to bind and no notice to show first.
  table.add(file_row(217, "wind CG Archive Type-2", "*.paz", extract_minori_paz));
}

}  // namespace qm
