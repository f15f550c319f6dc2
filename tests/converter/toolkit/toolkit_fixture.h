// Shared by the toolkit tests: a scratch folder per test and a headless ui.
#pragma once

#include "tests/support/shared/mixed_data.h"
#include "tests/support/shared/scratch_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace toolkit_test {

class scratch_test : public test_support::scratch_test {
 protected:
  scratch_test() : test_support::scratch_test("toolkit", /*current_ui=*/true) {}
  std::filesystem::path at(const std::string& name) const { return dir_ / name; }
};

// Reproducible bytes that differ from position to position.
inline std::vector<std::uint8_t> pattern_bytes(std::size_t n, std::uint32_t seed = 7) {
  return test_support::pattern_bytes(n, seed);
}

}  // namespace toolkit_test
