// Runs the built converter headless, `quillmarch-tern run ID --input F
// --output D [--answer A]...`, in a folder of the test's choosing, and keeps
// what it printed on standard output (the boxes) and standard error, and its
// exit status.
#pragma once

#include "tests/support/shared/tools.h"
#include "tests/support/shared/whole_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace program_test {

struct program_run {
  int status = -1;
  std::vector<std::string> lines;  // standard output, one box per line
  std::string output;              // standard output as it was printed
  std::string errors;              // standard error as it was printed
};

inline program_run run_converter(const std::filesystem::path& folder, int id, const std::filesystem::path& input,
                                 const std::filesystem::path& output, const std::vector<std::string>& answers = {}) {
  using test_support::shell_quoted;
  const std::filesystem::path program = std::filesystem::path(QM_BINARY_DIR) / "converter" / "quillmarch-tern";
  std::string command = "cd " + shell_quoted(folder) + " && " + shell_quoted(program) + " run " + std::to_string(id) +
                        " --input " + shell_quoted(input) + " --output " + shell_quoted(output.string() + "/");
  for (const auto& a : answers) command += " --answer " + a;
  program_run r;
  // Standard error goes to a file of its own beside the test's other scratch files.
  std::string errors_file = (std::filesystem::temp_directory_path() / "program-run-stderr.XXXXXX").string();
  const int errors_fd = ::mkstemp(errors_file.data());
  if (errors_fd < 0) return r;
  ::close(errors_fd);
  command = "{ " + command + "; } 2>" + shell_quoted(errors_file);
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    std::filesystem::remove(errors_file);
    return r;
  }
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.errors = test_support::read_text(errors_file);
  std::filesystem::remove(errors_file);
  // Still seen in the test's own log.
  std::fputs(r.errors.c_str(), stderr);
  r.output = out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
  return r;
}

}  // namespace program_test
