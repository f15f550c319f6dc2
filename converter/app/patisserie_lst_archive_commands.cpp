// The menu command of patisserie's archives.
#include "converter/app/command_table.h"
#include "converter/extractors/patisserie_lst_archive.h"

namespace qm {

void register_patisserie_lst_archive_commands(command_table& table) {
  table.add(file_row(40233, "Patisserie DataHeader", "*.lst", extract_patisserie_lst_archive));
}

}  // namespace qm
