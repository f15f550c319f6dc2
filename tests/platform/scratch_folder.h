// A fresh folder per test under the test run's temporary area, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace platform_test {

class scratch_folder {
 public:
  explicit scratch_folder(const std::filesystem::path& base = ::testing::TempDir()) {
    std::string pattern = (base / "qm-platform-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer, and
    // path_ can take the name only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_folder() {
    // With an error_code, a failed removal is dropped instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would be a second owner, and whichever died first would delete the folder under the
  // other.
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    auto p = path_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller gets its path.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace platform_test
