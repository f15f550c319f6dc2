// The menu command of GIFT's game data.
#include "converter/app/command_table.h"
#include "converter/extractors/gift_archive.h"

namespace qm {

void register_gift_archive_commands(command_table& table) {
  table.add(file_row(40253, "GIFT GameData", "*.pak", extract_gift_gamedata));
}

}  // namespace qm
