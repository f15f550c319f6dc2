// Starting a program with an argument vector (no shell) and waiting for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with argv = {program, args...} and waits for it to end.
// Returns its exit status (128 + signal when killed); nullopt when it could not be started.
std::optional<int> spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args = {});

}  // namespace platform
