// A fresh folder for the running test under the build's test-tmp, and a
// fixture that pairs one with a headless ui. Header-only: it needs GoogleTest
// and the tests' QM_BINARY_DIR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/headless_ui.h"
#include "tests/support/shared/scratch_folder.h"

namespace test_support {

// <build>/test-tmp/<area>/<suite>.<test>, emptied; ctest runs each test in a process of its own.
inline std::filesystem::path scratch_dir(const std::string& area) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path dir = std::filesystem::path(QM_BINARY_DIR) / "test-tmp" / area / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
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
