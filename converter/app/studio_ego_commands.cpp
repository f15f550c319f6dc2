// Menu commands of Studio e･go!'s ".dat" archives.
#include "converter/app/command_table.h"
#include "converter/extractors/studio_ego.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace qm {

namespace {

// The row carries id 0 because the ids come from the list handed to add_ids; the file pattern is
// fixed here, so the groups below differ only in description and worker.
command_row archive_row(std::string_view description, worker_fn worker) {
  return file_row(0, description, "*.dat", std::move(worker));
}

}  // namespace

void register_studio_ego_commands(command_table& table) {
  table.add_ids({40009, 40010, 40014, 40015}, archive_row("Studio e･go! Archive", extract_studio_ego_early));
  // Same description as the group above but another worker, so moving an id between the two
  // changes how its archive is read while the text stays the same.
  table.add_ids({40016, 40017}, archive_row("Studio e･go! Archive", extract_studio_ego_twinway));
  table.add_ids({40018}, archive_row("Studio e･go! Archive TypeⅡ", extract_studio_ego_type2));
  table.add_ids({40011, 40034, 40042, 40043, 40064, 40065, 40069, 40166, 40167, 40206},
                archive_row("Studio e･go! Archive TypeⅢ", extract_studio_ego_type3));
  table.add_ids({40234}, archive_row("Studio e･go! Archive Type-5", extract_studio_ego_pak0_type5));
  table.add_ids({200, 220, 221, 230, 40239}, archive_row("Studio e･go! Archive Type-6", extract_studio_ego_pak0_type6));
}

}  // namespace qm
