// Shared bits of the carver tests: a scratch folder per test and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/carver_fixtures.h"

namespace carver_test {

namespace fs = std::filesystem;
using test_support::bytes;

inline fs::path scratch_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = fs::path(QM_BINARY_DIR) / "test-tmp" / "carvers" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Names of the entries of a folder (files and folders), sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline bytes file_bytes_of(const fs::path& p) { return test_support::read_file(p); }

}  // namespace carver_test
