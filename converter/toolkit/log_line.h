// The converter's two kinds of lines on standard error: a diagnostic note that
// a user would not want a box for, and a plain progress line. Standard output
// carries only the boxes of a headless run. Each is one line: a control
// character in it (a line break too) is written escaped (common::shown_text).
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Writes "quillmarch-tern: " and the parts joined by ": " as one line.
void log_note_parts(std::initializer_list<std::string_view> parts);

// log_note("Ogg → WAVE", "ストリームの途中で入力が終わっています")
template <class... Parts>
void log_note(const Parts&... parts) {
  log_note_parts({std::string_view(parts)...});
}

// One progress line, as given.
void progress_line(std::string_view line);

}  // namespace qm
