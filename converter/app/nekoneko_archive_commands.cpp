// The commands of 猫猫ソフト's titles: みずいろ (画像, 音声), White and 銀色.
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/nekoneko_archive.h"

namespace qm {

void register_nekoneko_archive_commands(command_table& table) {
  using namespace std::string_view_literals;
  command_row row;
  row.input = input_kind::file;
  row.filter = std::string("NekoNeko soft Archive\0*.sar\0\0"sv);
  row.output = output_kind::folder;
  row.worker = [](command_args& a) { return extract_nekoneko_archive(*a.ui, a.input, a.output) ? 1 : 0; };
  table.add_ids({40045, 40047, 40226}, row);
  row.id = 40046;
  row.worker = [](command_args& a) { return extract_nekoneko_voice(*a.ui, a.input, a.output) ? 1 : 0; };
  table.add(std::move(row));
}

}  // namespace qm
