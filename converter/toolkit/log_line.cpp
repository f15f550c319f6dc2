#include "converter/toolkit/log_line.h"

#include "platform/fd_io.h"

#include <unistd.h>

namespace qm {

namespace {

// One write per line, so lines of several threads or processes never mix.
void write_line(std::string line) {
  line += '\n';
  platform::write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void log_note_parts(std::initializer_list<std::string_view> parts) {
  std::string line = "quillmarch-tern";
  for (std::string_view part : parts) {
    line += ": ";
    line += part;
  }
  write_line(std::move(line));
}

void progress_line(std::string_view line) { write_line(std::string(line)); }

}  // namespace qm
