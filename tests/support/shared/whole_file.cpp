/*
 * Reads and writes files in one go, in binary mode so that no byte is translated. The byte
 * versions go through the text ones and share their errors.
 */
#include "tests/support/shared/whole_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

void write_text(const std::filesystem::path& p, std::string_view bytes) {
  // A bare file name has no parent, and there is then no folder to make.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since writing to a stream that did not open leaves it failed.
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
  write_text(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  std::string out{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (f.bad()) throw std::runtime_error("cannot read " + p.string());
  return out;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  const std::string text = read_text(p);
  return {text.begin(), text.end()};
}

}  // namespace test_support
