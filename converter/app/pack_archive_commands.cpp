// Menu commands of the RepiPack and LostPassage archive extractors.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/pack_archives.h"

namespace qm {

namespace {

using namespace std::string_view_literals;
using std::filesystem::path;
using pack_worker = int (*)(platform::ui&, const path&, const path&);

// `filter` holds embedded NULs, so it must come as a view with its full length; the std::string
// made from it keeps them all.
command_row archive_row(int id, std::string_view filter, pack_worker worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::file;
  row.filter = std::string(filter);
  row.output = output_kind::folder;
  // Adapts a three-argument extractor to the table's single-argument form. The function pointer is
  // captured by value, and a.ui must be set because it is dereferenced.
  row.worker = [worker](command_args& a) { return worker(*a.ui, a.input, a.output); };
  return row;
}

}  // namespace

void register_pack_archive_commands(command_table& table) {
  // Without the sv suffix the text would end at its first NUL and lose the pattern.
  table.add(archive_row(40114, "FFDSystem RepiPack\0*.dat\0\0"sv, extract_repipack_archive));
  table.add(archive_row(40112, "LostPassage Archive\0data.ac4\0\0"sv, extract_lostpassage_sound_archive));
  table.add(archive_row(40113, "LostPassage Archive\0data.ac*\0\0"sv, extract_lostpassage_image_archive));
}

}  // namespace qm
