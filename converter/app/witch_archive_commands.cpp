// The menu command of the Witch archive.
#include "converter/app/command_table.h"
#include "converter/extractors/witch_archive.h"

namespace qm {

void register_witch_archive_commands(command_table& table) {
  table.add(file_row(40088, "Witch Archive", "*.arc", extract_milkyway_witch_archive));
}

}  // namespace qm
