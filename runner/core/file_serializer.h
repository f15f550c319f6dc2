// Process-wide file access of the runner: the base folder (game data), the
// save folder, and the ordered game-data sources (pack indexes and folders).
//
// Names come from the game: CP932 bytes with "\" (or "/") separators. They
// reach the file system only through resolve_game_path (resolve_save_path in
// the save folder), which converts each component to UTF-8, refuses "..", and
// matches a component without regard to ASCII case when the exact name is
// absent (the game was made on a case-insensitive file system). The save
// folder is read and written through the output door that the runner holds on
// it while it runs.
#pragma once

#include "runner/core/file_data.h"
#include "runner/core/shared_string.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vespra {

enum file_area : int {
  area_base = 0,  // the base folder; also any value other than 1 and 2
  area_save = 1,  // the save folder, through the output door
  area_game = 2,  // the game-data sources in order (reading only)
};

struct pack_index_entry {
  std::int32_t offset = 0;
  std::int32_t size = 0;
};

// The canonical form of a game-data name: a leading "./" removed, ASCII
// letters lower-cased outside trail bytes.
shared_string normalize_pack_key(std::string_view name);
// Every "/" outside trail bytes becomes "\".
shared_string to_backslash(std::string_view name);

// The native path of a CP932 game name under folder; nullopt for a name with
// a ".." component or a control character (a byte below 0x20, NUL included, or 0x7F). A component that is absent as
// spelled is matched case-insensitively (ASCII) against the folder's entries.
std::optional<std::filesystem::path> resolve_game_path(const std::filesystem::path& folder,
                                                       std::string_view cp932_name);
// The same for a name in the save folder, looked up through the output door
// (platform/output_root.h): from the folder as it was opened at the start, no
// link followed.
std::optional<std::filesystem::path> resolve_save_path(const std::filesystem::path& folder,
                                                       std::string_view cp932_name);

class file_serializer {
 public:
  static file_serializer& instance();

  file_serializer();
  ~file_serializer();
  file_serializer(const file_serializer&) = delete;
  file_serializer& operator=(const file_serializer&) = delete;

  std::filesystem::path base_dir;
  std::filesystem::path save_dir;

  // A pack index (path relative to the base folder), or a folder source when
  // the path ends in a backslash. False, with a logged line, when refused.
  bool add_pack_index(const shared_string& path);
  // "Lump.cpn", then "Lump2.cpn", "Lump3.cpn", ... while present; with no
  // pack added, the folders "unpack" and "unpack2".
  void add_game_sources();

  // Whether the name is a regular file in the area (in the save folder, not a link to one).
  bool exists(const shared_string& name, int area) const;
  // A file larger than max_size is not read: false, with a logged line.
  bool load_file_data(file_data& target, const shared_string& name, int area, std::uint32_t max_size = INT32_MAX);
  // Writes a temporary file beside the target and renames it into place, so a
  // failed write leaves the old file as it was; `error` (when given) gets the
  // errno of a failure, 0 when there is none to give.
  bool save_file_data(const file_data& source, const shared_string& name, int area, int* error = nullptr);
  void clear();

  const shared_string& source_info() const { return source_info_; }
  std::size_t source_count() const { return sources_.size(); }

 private:
  struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  using unique_file = std::unique_ptr<std::FILE, file_closer>;

  struct source {
    shared_string path;
    shared_string data_file_name;
    unique_file data_file;
    std::unordered_map<std::string, pack_index_entry> entries;  // by pack key
  };

  struct found_file {
    std::FILE* file = nullptr;  // a pack's data file (not owned)
    unique_file owned;          // or a plain file
    std::int64_t offset = 0;
    std::uint32_t size = 0;
    bool packed = false;
  };

  std::optional<std::filesystem::path> find_plain(const std::filesystem::path& folder, std::string_view name) const;
  std::unique_ptr<source> read_pack(const shared_string& path, shared_string& info);
  bool find(const shared_string& name, int area, found_file* out) const;
  bool find_saved(const shared_string& name, found_file* out) const;
  // Takes the plain file opened in `out`, with its size; throws when it did not open.
  static bool take_opened(found_file* out);

  std::vector<std::unique_ptr<source>> sources_;
  shared_string source_info_;
};

}  // namespace vespra
