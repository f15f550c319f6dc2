// Menu commands of the image head converters: XChange, Campus, リトルMyメイド,
// light and Magistr Temple.
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/image_heads.h"

namespace qm {

namespace {

using folder_worker = bool (*)(platform::ui&, const std::filesystem::path&, const std::filesystem::path&,
                               std::string_view);

command_row folder_row(std::string_view input_title, worker_fn worker) {
  command_row row;
  row.input = input_kind::folder;
  row.input_title = std::string(input_title);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

worker_fn with_keyword(folder_worker f, std::string_view keyword) {
  return [f, keyword](command_args& a) { return f(*a.ui, a.input, a.output, keyword) ? 1 : 0; };
}

// A null mode keeps the PNG; "BMP" converts it on.
worker_fn mgf_tree(const char* mode) {
  return [mode](command_args& a) {
    return convert_light_mgf_tree(*a.ui, a.input, a.output, mode ? std::string_view(mode) : std::string_view());
  };
}

}  // namespace

void register_image_heads_commands(command_table& table) {
  auto row = [&](int id, std::string_view title, worker_fn worker) {
    command_row r = folder_row(title, std::move(worker));
    r.id = id;
    table.add(std::move(r));
  };
  row(40060, "変換対象ﾌｧｲﾙ(*.bbm)のある場所", with_keyword(convert_xchange_bbm, "BBMF"));
  row(40062, "変換対象ﾌｧｲﾙのある場所", with_keyword(convert_xchange_lz_bbm, "BBMF"));
  row(40020, "変換対象ﾌｧｲﾙ(*.ggf)のある場所", with_keyword(convert_campus_ggf, "CGGF"));
  row(40021, "変換対象ﾌｧｲﾙ(*.bmp)のある場所", with_keyword(restore_little_my_maid_bmp, "LMBF"));
  table.add_ids({40093, 40237}, folder_row("画像ファイルのある場所", mgf_tree(nullptr)));
  table.add_ids({40094, 40238}, folder_row("画像ファイルのある場所", mgf_tree("BMP")));
}

}  // namespace qm
