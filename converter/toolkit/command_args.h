// What every worker of a menu command is called with, beside the ui it shows
// its boxes on: the id chosen and the picks the command body made. One shape
// for all workers, so that the command table needs no adapter per worker.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qm {

// Folders end in "/" unless the command's row says otherwise.
struct command_args {
  int id = 0;                           // bodies shared by several ids tell them apart by it
  std::filesystem::path input{};        // picked file, or picked folder
  std::filesystem::path output{};       // picked output folder
  std::filesystem::path output_file{};  // built from the picks (a file beside or in the output folder)
  std::uint8_t key = 0;                 // trial key of the automatic analysis
};

}  // namespace qm
