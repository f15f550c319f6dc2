#include "converter/toolkit/log_line.h"

#include "common/shown_text.h"
#include "platform/fd_io.h"

#include <unistd.h>

namespace qm {

namespace {

// One write per line, so lines of several threads or processes never mix. What the
// line holds from outside (names, paths) may hold controls: they show escaped, and
// a line break inside the line is one of them.
void write_line(std::string_view text) {
  std::string line = common::shown_text(text);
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
  write_line(line);
}

void progress_line(std::string_view line) { write_line(line); }

}  // namespace qm
