// Menu commands of the image head converters: XChange, Campus, リトルMyメイド,
// light and Magistr Temple.
#include "converter/app/command_table.h"
#include "converter/extractors/image_heads.h"

namespace qm {

void register_image_heads_commands(command_table& table) {
  table.add(folder_row(40060, "変換対象ﾌｧｲﾙ(*.bbm)のある場所", with_args(convert_xchange_bbm, "BBMF")));
  table.add(folder_row(40062, "変換対象ﾌｧｲﾙのある場所", with_args(convert_xchange_lz_bbm, "BBMF")));
  table.add(folder_row(40020, "変換対象ﾌｧｲﾙ(*.ggf)のある場所", with_args(convert_campus_ggf, "CGGF")));
  table.add(folder_row(40021, "変換対象ﾌｧｲﾙ(*.bmp)のある場所", with_args(restore_little_my_maid_bmp, "LMBF")));
  // Without a mode the PNG is the result; "BMP" converts it on.
  table.add_ids({40093, 40237},
                folder_row(0, "画像ファイルのある場所", with_args(convert_light_mgf_tree, std::string_view())));
  table.add_ids({40094, 40238}, folder_row(0, "画像ファイルのある場所", with_args(convert_light_mgf_tree, "BMP")));
}

}  // namespace qm
