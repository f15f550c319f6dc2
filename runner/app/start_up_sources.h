// The first steps of the runner's start-up: the folders from the command line
// and the game-data sources in the base folder.
#pragma once

#include "platform/output_root.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vespra {

class file_serializer;

// The runner's own folder, "/"-terminated, from the path of its executable;
// empty when that path is unknown (no /proc).
std::string runner_folder_of(const std::filesystem::path& executable);

// Base and save folder := runner_folder, then "--base_dir P" and
// "--save_dir P" (any ASCII case) in order; the outer quotes of P go, an
// empty P changes nothing, an option without a value is ignored, and so is
// every other argument. arguments[0] is the program. False when a folder is
// left unknown: the runner folder is empty and no option named it.
bool apply_folder_options(const std::vector<std::string>& arguments, const std::filesystem::path& runner_folder,
                          file_serializer& files);

// Why a start-up whose folders are unknown ends, and what to give instead.
std::string unknown_folders_text();

// The save folder, opened once when the run starts and held until it ends:
// every read and write of the runner's own files goes through it (the output
// door, platform/output_root.h), so a folder renamed, removed or swapped for a
// link meanwhile takes no save elsewhere.
class save_folder {
 public:
  // Opens `folder` as its path leads now; when it is missing, makes it and the
  // missing folders above it beneath the nearest folder of its path that
  // exists, never through a link.
  explicit save_folder(const std::filesystem::path& folder);

  // 0 when it is a folder this process may write in; otherwise the errno of
  // why not: EEXIST when something that is no folder has its name, ENOLINK
  // when it is, or lies below, a link that leads nowhere.
  int error() const { return error_; }
  // Whether error() is of a folder that stands (one this process may not
  // write in) rather than of one that could not be made.
  bool standing() const { return standing_; }

 private:
  platform::output_root_scope door_;
  int error_ = 0;
  bool standing_ = false;
};

// "Lump.cpn", "Lump2.cpn", ... while present; with none, the folders
// "unpack" and "unpack2". A source that cannot be registered throws
// tumult_exception 1.
void add_start_sources(file_serializer& files);

// What a start-up that finds no start script looked for: the script's name
// (UTF-8), the base folder and the game data there.
std::string missing_start_script_text(const file_serializer& files, const std::string& start_script);

}  // namespace vespra
