// The CAPF voice command of それは舞い散る桜のように.
#include <string_view>

#include "converter/app/command_table.h"
#include "converter/extractors/capf_archive.h"

namespace qm {

void register_capf_archive_commands(command_table& table) {
  using namespace std::string_view_literals;
  command_row row;
  row.id = 219;
  row.input = input_kind::file;
  row.filter = std::string("BasiL DataArchive\0*.pac\0\0"sv);
  row.output = output_kind::folder;
  row.worker = [](command_args& a) { return extract_basil_capf_voices(*a.ui, a.input, a.output); };
  table.add(std::move(row));
}

}  // namespace qm
