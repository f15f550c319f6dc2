// The menu commands of Xuse's archives.
#include "converter/app/command_table.h"
#include "converter/extractors/xuse_archives.h"

namespace qm {

void register_xuse_archives_commands(command_table& table) {
  table.add(file_row(211, "Xuse CG Archive", "*.aif", extract_xuse_cg_archive));
  // Voice and SE archives share one worker; the rows differ only in description and pattern, names
  // starting with BV here and .dat files on the next row.
  table.add(file_row(212, "Xuse Voice Archive", "BV*", extract_xuse_voice_se_archive));
  table.add(file_row(213, "Xuse SE Archive", "*.dat", extract_xuse_voice_se_archive));
  table.add(file_row(214, "Xuse Music Archive", "bgm0000.dat", extract_xuse_music_archive));
}

}  // namespace qm
