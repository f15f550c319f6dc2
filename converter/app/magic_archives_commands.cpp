// The menu commands of the archives with magic signatures: Cafe LittleWish,
// morapkDx, CherrySoft and YKC001.
#include "converter/app/command_table.h"
#include "converter/extractors/magic_archives.h"

namespace qm {

void register_magic_archives_commands(command_table& table) {
  // The extractors are passed to file_row directly, with no adapter around them.
  table.add(file_row(40202, "Patissier Data Pac", "*.hed", extract_cafe_littlewish_pac));
  table.add(file_row(40250, "mrw-pack v2", "*.dat", extract_morapk_pack));

  // The id 0 is a placeholder; add_ids below is given the three real ones.
  command_row myk = file_row(0, "Cherry Soft Archive", "*.dat", extract_cherrysoft_myk_archive);
  myk.report = report_standard(caption_plain);
  table.add_ids({40005, 40006, 40013}, myk);
  table.add(file_row(40012, "Blood Royal Archive", "*.dat", extract_cherrysoft_che_archive));

  struct ykc_command {
    int id, titles, wave;
  };
  // Four commands share one extractor and differ only in the two flags bound to it: 40248 binds 1,
  // 1. The last argument is 0 for all four.
  for (const ykc_command c : {ykc_command{40243, 0, 0}, {40249, 0, 1}, {40247, 1, 0}, {40248, 1, 1}})
    table.add(file_row(c.id, "feng GameData(WhitePrincess)", "*.dat",
                       with_args(extract_feng_ykc_archive, c.titles, c.wave, 0)));
}

}  // namespace qm
