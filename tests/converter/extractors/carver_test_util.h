// Shared bits of the carver tests: a scratch folder per test and whole-file reads.
#pragma once

#include "tests/support/converter/carver_fixtures.h"
#include "tests/support/shared/byte_writer.h"
#include "tests/support/shared/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace carver_test {

namespace fs = std::filesystem;
using test_support::bytes;

inline fs::path scratch_dir() { return test_support::scratch_dir("carvers"); }
using test_support::names_in;

inline bytes file_bytes_of(const fs::path& p) { return test_support::read_file(p); }

}  // namespace carver_test
