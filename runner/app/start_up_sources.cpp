/*
 * Settles where the runner reads and writes, then registers the game data. The folder options
 * start from the executable's folder and fill base_dir and save_dir, which the later steps depend
 * on: add_start_sources looks for the pack indexes in the base area, and save_folder checks that
 * the save folder can be opened or made and written in. Failures come back as a false result, an
 * errno or an exception, and two functions here build texts that explain them.
 */
#include "runner/app/start_up_sources.h"

#include "common/shared_texts.h"
#include "platform/output_root.h"
#include "runner/core/file_serializer.h"
#include "runner/core/tumult_exception.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vespra {

namespace {

// Removes one outer pair of the same quote: "/my games" in double quotes loses them, while a path
// with a quote at one end only is left as it is.
std::string unquoted(std::string path) {
  if (path.size() > 2 &&
      ((path.front() == '"' && path.back() == '"') || (path.front() == '\'' && path.back() == '\''))) {
    return path.substr(1, path.size() - 2);
  }
  return path;
}

void add_source(file_serializer& files, const char* name) {
  if (!files.add_pack_index(name)) throw tumult_exception(1);
}

}  // namespace

std::string runner_folder_of(const std::filesystem::path& executable) {
  if (executable.empty()) return {};
  std::string folder = executable.parent_path().string();
  // A program directly in the root folder has the parent "/", which must not get a second slash.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool apply_folder_options(const std::vector<std::string>& arguments, const std::filesystem::path& runner_folder,
                          file_serializer& files) {
  files.base_dir = runner_folder;
  files.save_dir = runner_folder;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const bool base = strcasecmp(arguments[i].c_str(), "--base_dir") == 0;
    if (!base && strcasecmp(arguments[i].c_str(), "--save_dir") != 0) continue;
    if (i + 1 >= arguments.size()) break;
    // The increment consumes the value, so it is never examined as an option itself. When an
    // option is repeated, the last non-empty value wins.
    std::string path = unquoted(arguments[++i]);
    if (path.empty()) continue;
    if (path.back() != '/') path += '/';
    (base ? files.base_dir : files.save_dir) = path;
  }
  // An empty folder would be the working folder's files, or "/" once a name is added.
  return !files.base_dir.empty() && !files.save_dir.empty();
}

std::string unknown_folders_text() {
  return std::string(common::text_own_folder_unknown) +
         "。ゲームのフォルダを --base_dir で、セーブのフォルダを --save_dir で指定してください";
}

save_folder::save_folder(const std::filesystem::path& folder) : door_(folder) {
  std::error_code ec;
  // Something that is no folder has the name: the words for a file on the way would mislead.
  // (Asked of the name itself: with its trailing "/" the kernel says "no folder" of a file.)
  std::filesystem::path named = folder;
  while (named.has_relative_path() && !named.has_filename()) named = named.parent_path();
  const std::filesystem::file_status there = std::filesystem::status(named, ec);
  if (std::filesystem::exists(there) && !std::filesystem::is_directory(there)) {
    error_ = EEXIST;
    return;
  }
  if (const std::error_code why = door_.error()) {
    error_ = why.value();
    return;
  }
  // A folder that opens is standing and nothing is made. Otherwise the missing folders are made,
  // and if that fails its error replaces the one from opening.
  standing_ = static_cast<bool>(platform::open_output_folder(folder, ec));
  if (!standing_ && !platform::make_output_folders(folder, ec)) {
    error_ = ec.value();
    return;
  }
  if (const std::error_code why = door_.write_refusal()) error_ = why.value();
}

void add_start_sources(file_serializer& files) {
  for (int i = 1;; ++i) {
    char name[32];
    if (i == 1) {
      std::snprintf(name, sizeof name, "Lump.cpn");
    } else {
      std::snprintf(name, sizeof name, "Lump%d.cpn", i);
    }
    // The first missing number ends the search: with Lump.cpn, Lump2.cpn and Lump4.cpn present,
    // only the first two are registered.
    if (!files.exists(name, area_base)) break;
    add_source(files, name);
  }
  if (files.source_count() > 0) return;
  add_source(files, "unpack\\");
  add_source(files, "unpack2\\");
}

std::string missing_start_script_text(const file_serializer& files, const std::string& start_script) {
  std::string text = "script error: the start script \"" + start_script + "\" is not in the game data of \"" +
                     files.base_dir.string() + "\": ";
  // Testing Lump.cpn alone is enough to choose the wording, because add_start_sources looks for no
  // later index without it.
  if (files.exists("Lump.cpn", area_base)) return text + "none of its pack indexes (Lump.cpn, Lump2.cpn, ...) holds it";
  return text + "it has no Lump.cpn, and neither of its folders unpack and unpack2 holds it";
}

}  // namespace vespra
