// The CAPF voice command of それは舞い散る桜のように.
#include "converter/app/command_table.h"
#include "converter/extractors/capf_archive.h"

namespace qm {

void register_capf_archive_commands(command_table& table) {
  table.add(file_row(219, "BasiL DataArchive", "*.pac", extract_basil_capf_voices));
}

}  // namespace qm
