// Whole files, for fixtures and for comparing outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Writes `bytes` as the whole file, making its folder first; throws when it cannot.
void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes);
void write_text(const std::filesystem::path& p, std::string_view bytes);  // the same from a string

// The whole file; throws when it does not open.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p);
std::string read_text(const std::filesystem::path& p);  // the same bytes as a string

}  // namespace test_support
