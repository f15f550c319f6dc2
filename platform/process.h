// Starting a program with an argument vector (no shell) and waiting for it,
// or handing this process over to the window program beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts `program` with argv = {program, args...} and waits for it to end.
// Returns its exit status (128 + signal when killed); nullopt when it could not be started.
std::optional<int> spawn_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args = {});

// The window road of a program whose own image links no window toolkit, so
// that its headless starts load none: `window_program`, in the folder of our
// own executable, takes this process's place with the same argv (same pid,
// same environment and descriptors). Returns only when it could not: 1, with
// "who: " and the reason on standard error.
int become_window_program(std::string_view window_program, char** argv, std::string_view who);

}  // namespace platform
