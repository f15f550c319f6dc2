// The user's name, our data folder and our own executable.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Login name of the current user (getpwuid), "" when unknown.
std::string user_name();

// $QUILLMARCH_HOME, default ~/.local/share/quillmarch-tern; created on first use.
std::filesystem::path data_folder();
// data_folder()/system and data_folder()/temp, created on first use (mode 0700).
std::filesystem::path system_folder();
std::filesystem::path temp_folder();

// Absolute path of the running executable (/proc/self/exe).
std::filesystem::path own_executable();

}  // namespace platform
