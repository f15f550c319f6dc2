// The menu commands of UNiSON SHIFT's archives.
#include "converter/app/command_table.h"
#include "converter/extractors/unison_archives.h"

namespace qm {

void register_unison_archives_commands(command_table& table) {
  table.add(file_row(40035, "UNiSON SHIFT Archive", "*.vct", extract_unison_shift_bgm_se));
  table.add(file_row(40058, "UNiSON SHIFT Archive", "*.vct", extract_unison_shift_voice));
}

}  // namespace qm
