// Small helpers around an extractor's real work: texts carrying the user's
// name, probes, file sizes, a breadth-first listing by mask, folder creation
// and a move that never replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Appends the user's name to `text` and sets `flag` to 1; when the name cannot be read,
// nothing is appended and the flag stays as it was. Returns the flag.
int append_user_name(std::string& text, int& flag);
// The user's name ("" when unknown) followed by `text`.
std::string prefix_user_name(std::string_view text);
// Both texts one after the other.
std::string join_texts(std::string_view first, std::string_view second);

// Name of the probe file written into a folder under test.
inline constexpr std::string_view probe_file_name = "_._";

// 2 when a file can be created in `folder`, 1 when not. An existing "_._" there is left alone.
int probe_folder_writable(const std::filesystem::path& folder);
// 2 when `file` can be created (or, existing, opened for writing), 1 when not. An existing
// file is neither truncated nor deleted.
int probe_file_creatable(const std::filesystem::path& file);

// Size of a regular file; -1 for a missing file, a folder or one that cannot be opened.
std::int64_t get_file_size(const std::filesystem::path& file);
// True when `file` is a regular file that opens for reading.
bool file_exists(const std::filesystem::path& file);
// True when the first `length` bytes of `path` name a file that opens for reading, or a
// folder holding a file "_._".
bool probe_path_exists(std::string_view path, std::size_t length);

// The files found by find_files_in_tree, level by level.
using find_table = std::vector<std::filesystem::path>;

enum find_status : int {
  find_ok = 1,
  find_no_table = 0,
  find_first_search_failed = -5,   // the folder cannot be listed, or nothing in it matches
  find_deeper_search_failed = -6,  // the same for a folder of a deeper level
};

// Lists the files matching `mask` ("*.str"; "*" and "?", ASCII case folded) in `folder`, then
// level by level in its subfolders whose names match the mask too. Each folder's entries are
// taken in name order. The listing stops after the first level that found files. On success
// stores the number of files in *count (when given) and returns 1.
int find_files_in_tree(const std::filesystem::path& folder, int* count, std::string_view mask, find_table* table);

// Creates every folder of the path's folder part (a relative path from the current folder);
// the last component, the file name, is never created. Existing folders and failures are
// passed over. Returns 1.
int make_path_folders(const std::filesystem::path& file_path);

// Creates the folders of an output path whose folder does not exist yet.
void make_member_folders(const std::filesystem::path& path);

// Creates a folder and its missing parents; failures show up when writing into it.
void ensure_folder(const std::filesystem::path& folder);

// True when the path's extension is `ext` (".ogg"), ASCII case folded.
bool has_extension_nocase(const std::filesystem::path& path, std::string_view ext);

// The path with its extension replaced by `ext` (".wav").
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view ext);

// `value` in decimal, zero-padded to at least `width` digits.
std::string numbered(std::size_t value, int width);

// Moves a file or folder; fails, changing nothing, when `new_path` exists. A file also
// moves to another file system.
bool move_file(const std::filesystem::path& old_path, const std::filesystem::path& new_path);

}  // namespace qm
