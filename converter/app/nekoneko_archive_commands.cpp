// The commands of 猫猫ソフト's titles: みずいろ (画像, 音声), White and 銀色.
#include "converter/app/command_table.h"
#include "converter/extractors/nekoneko_archive.h"

namespace qm {

void register_nekoneko_archive_commands(command_table& table) {
  table.add_ids({40045, 40047, 40226}, file_row(0, "NekoNeko soft Archive", "*.sar", extract_nekoneko_archive));
  table.add(file_row(40046, "NekoNeko soft Archive", "*.sar", extract_nekoneko_voice));
}

}  // namespace qm
