// Scratch folders for tests and benchmarks: made fresh, removed with all they
// hold, also where a test took away its permissions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class scratch_folder {
 public:
  // A new folder "<prefix>XXXXXX" under `base`; throws when it cannot be made.
  explicit scratch_folder(const std::filesystem::path& base = std::filesystem::temp_directory_path(),
                          std::string_view prefix = "qm-");
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` as the file `name` in the folder and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Removes a scratch folder, also where a test took away its permissions.
void remove_scratch(const std::filesystem::path& dir);

// Names of the entries of a folder (files and folders), sorted; none when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& dir);

}  // namespace test_support
