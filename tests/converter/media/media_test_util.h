// Shared bits of the media tests: a scratch folder per test, whole-file reads
// and writes, a WAVE reader, and running the Debian tools used as references.
#pragma once

#include "tests/support/shared/scratch_folder.h"
#include "tests/support/shared/tools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media_test {

namespace fs = std::filesystem;

inline fs::path scratch_dir() { return test_support::scratch_dir("media"); }

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Names in a folder, sorted.
inline std::vector<std::string> folder_names(const fs::path& dir) { return test_support::names_in(dir); }

inline std::uint32_t le32(const std::string& s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s.at(at + i))); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
inline std::uint16_t le16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s.at(at)) | static_cast<unsigned char>(s.at(at + 1))
                                                                               << 8);
}

// The fields of a 44-byte PCM header and the samples after it.
struct wave_file {
  std::uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
  std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

inline wave_file parse_wave44(const std::string& s) {
  wave_file w;
  EXPECT_GE(s.size(), 44u);
  if (s.size() < 44) return w;
  EXPECT_EQ(s.substr(0, 4), "RIFF");
  EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(s.substr(36, 4), "data");
  w.riff_size = le32(s, 4);
  w.fmt_size = le32(s, 16);
  w.format = le16(s, 20);
  w.channels = le16(s, 22);
  w.rate = le32(s, 24);
  w.byte_rate = le32(s, 28);
  w.block_align = le16(s, 32);
  w.bits = le16(s, 34);
  w.data_size = le32(s, 40);
  for (std::size_t i = 44; i + 1 < s.size(); i += 2) w.samples.push_back(static_cast<std::int16_t>(le16(s, i)));
  return w;
}

using test_support::find_tool;

// Runs a shell command line; its standard output and exit status.
struct tool_result {
  int status = -1;
  std::string out;
};
inline tool_result run_tool(const std::string& command) {
  tool_result r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string quoted(const fs::path& p) { return test_support::shell_quoted(p); }

}  // namespace media_test
