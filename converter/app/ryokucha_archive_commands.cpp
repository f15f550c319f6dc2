// The menu command of すたじお緑茶's game data.
#include "converter/app/command_table.h"
#include "converter/extractors/ryokucha_archive.h"

namespace qm {

void register_ryokucha_archive_commands(command_table& table) {
  table.add(file_row(40213, "すたじお緑茶GameData", "*.uni", extract_ryokucha_uni));
}

}  // namespace qm
