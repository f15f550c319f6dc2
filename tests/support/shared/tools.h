// The Debian tools that tests and benchmarks use as references.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The path of a program on PATH, or "" when it is not installed.
std::string find_tool(const std::string& name);

// A path as one word of a shell command line.
std::string shell_quoted(const std::filesystem::path& p);

}  // namespace test_support
