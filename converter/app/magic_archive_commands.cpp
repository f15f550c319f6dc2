// Menu commands of the archives with magic signatures: Cafe LittleWish,
// morapkDx, CherrySoft and YKC001.
#include <string>
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/magic_archives.h"

namespace qm {

namespace {

using namespace std::string_view_literals;

// The filter text: description, NUL, pattern, two NULs.
std::string filter(std::string_view description, std::string_view pattern) {
  // The explicit length of the string views matters here: the result has NULs inside it and cannot
  // be treated as a C string.
  std::string f(description);
  f += '\0';
  f += pattern;
  // Without the sv suffix the literal would end at its first NUL and nothing would be added.
  f += "\0\0"sv;
  return f;
}

// Pass 0 as the id when the row is a pattern for add_ids, which is given the real ids.
command_row archive_row(int id, std::string_view description, std::string_view pattern, worker_fn worker) {
  command_row row;
  row.id = id;
  row.input = input_kind::file;
  row.filter = filter(description, pattern);
  row.output = output_kind::folder;
  row.worker = std::move(worker);
  return row;
}

}  // namespace

// The entry adapter in each row has to match the parameter list of its extractor, so changing an
// extractor's signature means changing the adapter here too.
void register_magic_archive_commands(command_table& table) {
  table.add(archive_row(40202, "Patissier Data Pac", "*.hed", entry::in_out(extract_cafe_littlewish_pac)));
  table.add(archive_row(40250, "mrw-pack v2", "*.dat", entry::in_out_owner(extract_morapk_pack)));

  command_row myk = archive_row(0, "Cherry Soft Archive", "*.dat", entry::in_out(extract_cherrysoft_myk_archive));
  // Set before add_ids, so that the report is part of the row handed over for all three ids.
  myk.report = report_standard(caption_plain);
  table.add_ids({40005, 40006, 40013}, myk);
  table.add(archive_row(40012, "Blood Royal Archive", "*.dat", entry::in_out(extract_cherrysoft_che_archive)));

  struct ykc_command {
    int id, titles, wave;
  };
  // The first element names its type so that the list's type can be deduced. The ids do not follow
  // the flags in order: 40249 is titles 0 with wave 1, while 40247 is titles 1 with wave 0.
  for (const ykc_command c : {ykc_command{40243, 0, 0}, {40249, 0, 1}, {40247, 1, 0}, {40248, 1, 1}})
    table.add(archive_row(c.id, "feng GameData(WhitePrincess)", "*.dat",
                          entry::in_out_owner_titles_wave(extract_feng_ykc_archive, c.titles, c.wave)));
}

}  // namespace qm
