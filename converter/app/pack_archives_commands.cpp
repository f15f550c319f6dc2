// Menu commands of the RepiPack and LostPassage extractors.
#include "converter/app/command_table.h"
#include "converter/extractors/lost_passage_archive.h"
#include "converter/extractors/repipack_archive.h"

namespace qm {

// The image pattern "data.ac*" also matches the sound archive "data.ac4", so the command chosen,
// not the file name, decides which extractor runs.
void register_pack_archives_commands(command_table& table) {
  table.add(file_row(40114, "FFDSystem RepiPack", "*.dat", extract_repipack_archive));
  table.add(file_row(40112, "LostPassage Archive", "data.ac4", extract_lostpassage_sound_archive));
  table.add(file_row(40113, "LostPassage Archive", "data.ac*", extract_lostpassage_image_archive));
}

}  // namespace qm
