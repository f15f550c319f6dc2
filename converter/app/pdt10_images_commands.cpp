// Menu commands of the PDT10 image converter: twelve titles, one folder worker.
#include "converter/app/command_table.h"
#include "converter/extractors/pdt10_images.h"

namespace qm {

void register_pdt10_images_commands(command_table& table) {
  table.add_ids({40029, 40030, 40031, 40032, 40033, 40041, 40048, 40066, 40067, 40087, 40199, 40240},
                folder_row(0, "変換対象ﾌｧｲﾙ(*.pdt)のある場所", with_args(convert_pdt10_folder, "KCGF")));
}

}  // namespace qm
