// Scratch folders for tests and benchmarks: made fresh, removed with all they
// hold, also where a test took away its permissions. GoogleTest programs also
// get a folder per running test and a fixture pairing one with a headless ui.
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

// `dir` emptied of whatever an earlier run left there, made when missing.
std::filesystem::path fresh_folder(const std::filesystem::path& dir);

// Names of the entries of a folder (files and folders), sorted; none when it is missing.
std::vector<std::string> names_in(const std::filesystem::path& dir);

}  // namespace test_support

// Only the test programs define QM_BINARY_DIR and link GoogleTest; the
// benchmarks and fuzz targets stop here.
#ifdef QM_BINARY_DIR

#include "platform/headless_ui.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_support {

// <build>/test-tmp/<area>/<suite>.<test>, emptied; ctest runs each test in a process of its own.
inline std::filesystem::path scratch_dir(const std::string& area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return fresh_folder(std::filesystem::path(QM_BINARY_DIR) / "test-tmp" / area / name);
}

// A scratch folder per test and a headless ui, made the current one when asked.
class scratch_test : public ::testing::Test {
 protected:
  explicit scratch_test(std::string area, bool current_ui = false) : area_(std::move(area)), current_ui_(current_ui) {}
  void SetUp() override {
    dir_ = scratch_dir(area_);
    if (current_ui_) platform::set_current_ui(&ui_);
  }
  void TearDown() override {
    if (current_ui_) platform::set_current_ui(nullptr);
    remove_scratch(dir_);
  }

  std::filesystem::path dir_;
  platform::headless_ui ui_;

 private:
  std::string area_;
  bool current_ui_;
};

}  // namespace test_support

#endif
