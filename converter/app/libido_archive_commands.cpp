// The menu commands of LIBIDO's CG packs.
#include "converter/app/command_table.h"
#include "converter/extractors/libido_archive.h"

namespace qm {

void register_libido_archive_commands(command_table& table) {
  table.add_ids({40019, 40044}, file_row(0, "LIBID CG Pack", "*.bid", extract_libido_cg_pack));
}

}  // namespace qm
