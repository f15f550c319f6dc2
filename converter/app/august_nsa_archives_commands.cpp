// The menu commands of August's archives.
#include "converter/app/command_table.h"
#include "converter/extractors/august_nsa_archives.h"

namespace qm {

void register_august_nsa_archives_commands(command_table& table) {
  table.add(file_row(40211, "Augst Data Pac", "*.nsa", extract_august_nsa));
  table.add(file_row(40232, "はにはにGameData", "*.nsa", extract_hanihani_nsa));
}

}  // namespace qm
