// The menu commands of the FilePack, LibPack and light LIB archives.
#include "converter/app/command_table.h"
#include "converter/extractors/filepack_archives.h"

namespace qm {

void register_filepack_archives_commands(command_table& table) {
  table.add_ids({155, 156, 157, 158}, file_row(0, "Palette Archive Type-2", "*.pak", extract_palette_filepack));
  table.add_ids({40190, 40191, 40192, 40193, 40194, 40195, 40196, 40197},
                file_row(0, "LibPack Archive", "*.lib", extract_palette_libpack));
  table.add(file_row(40236, "light GameData Type-2", "*.lib", extract_light_lib_archive));
}

}  // namespace qm
