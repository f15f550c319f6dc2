// Menu commands of the sound header converters: JANIS/Ivory, CIRCUS XPCM,
// 巨商伝 and 眠れる森のお姫さま.
#include "converter/app/command_table.h"
#include "converter/extractors/sound_heads.h"

namespace qm {

namespace {
constexpr std::string_view px_folder_title = "変換対象ﾌｧｲﾙ(*.px)のある場所";
constexpr std::string_view pcm_folder_title = "変換対象ﾌｧｲﾙ(*.pcm)のある場所";
}  // namespace

void register_sound_heads_commands(command_table& table) {
  table.add(file_row(40128, "Janis Sound Format", "*.px", with_args(convert_janis_px_sounds, "JMW", 0)));
  table.add(folder_row(40129, px_folder_title, with_args(convert_janis_px_sounds, "JMWF", 0)));

  table.add(folder_row(40023, px_folder_title, with_args(convert_triangle_heart3_px, 1, 33, 0)));
  table.add(folder_row(40024, px_folder_title, with_args(convert_triangle_heart3_px, 1, 33, 1)));
  table.add(folder_row(40026, px_folder_title, with_args(convert_lyrical_omochabako_px, 1, 37, 0)));
  table.add(folder_row(40028, px_folder_title, with_args(convert_lyrical_omochabako_px, 1, 37, 1)));

  // Aries, 水夏, infantaria, アルキメデスの忘れ物: one body each for a file and for a folder.
  table.add_ids({40038, 40037, 40039, 40040},
                file_row(0, "X-pcm FileFormt", "*.pcm", with_args(convert_circus_xpcm, "PCM")));
  table.add_ids({40109, 40110, 40108, 40107}, folder_row(0, pcm_folder_title, with_args(convert_circus_xpcm, "PCMF")));

  table.add(file_row(40230, "Sound Data", "*.yav", convert_kyoshoden_yav));
  table.add(folder_row(191, "変換対象ﾌｧｲﾙ(*.str)のある場所", convert_nemureru_mori_str));
}

}  // namespace qm
