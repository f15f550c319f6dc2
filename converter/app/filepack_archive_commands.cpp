// Menu commands of the FilePack, LibPack and LIB archive extractors.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/filepack_archives.h"

namespace qm {

namespace {

using namespace std::string_view_literals;

// The filter text: description, NUL, pattern, two NULs.
std::string filter(std::string_view description, std::string_view pattern) {
  // A filter is one string with NULs inside it, so code that handles it must go by its length and
  // not stop at the first NUL.
  std::string f(description);
  f += '\0';
  f += pattern;
  // The sv suffix keeps both NULs; a plain literal would count as an empty C string and add
  // nothing. "LibPack Archive" with "*.lib" gives 15 + 1 + 5 + 2 = 23 characters.
  f += "\0\0"sv;
  return f;
}

// Leaves row.id unset: the caller hands the row to add_ids with its ids, or sets the id itself
// before add, as with 40236.
command_row archive_row(std::string_view description, std::string_view pattern, worker_fn worker) {
  command_row row;
  row.input = input_kind::file;
  row.filter = filter(description, pattern);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

}  // namespace

void register_filepack_archive_commands(command_table& table) {
  table.add_ids({155, 156, 157, 158},
                archive_row("Palette Archive Type-2", "*.pak", entry::in_out_owner_id(extract_palette_filepack)));
  table.add_ids({40190, 40191, 40192, 40193, 40194, 40195, 40196, 40197},
                archive_row("LibPack Archive", "*.lib", entry::owner_in_out_id(extract_palette_libpack)));
  command_row light = archive_row("light GameData Type-2", "*.lib", entry::owner_in_out(extract_light_lib_archive));
  light.id = 40236;
  table.add(std::move(light));
}

}  // namespace qm
