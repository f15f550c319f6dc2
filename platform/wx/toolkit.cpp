/*
 * Decodes PNG bytes into bitmaps, measures the first display, and reports failed toolkit
 * assertions. An assertion becomes one line of text for standard error; if the environment names a
 * file, the line is appended there too and the process ends.
 */
#include "platform/wx/toolkit.h"

#include "common/shown_text.h"

#include <wx/display.h>
#include <wx/mstream.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform::wx {

wxBitmap bitmap_from_png(std::span<const unsigned char> png) {
  // Empty bytes and bytes that do not decode both give wxNullBitmap, so callers test IsOk().
  if (png.empty()) return wxNullBitmap;
  wxMemoryInputStream in(png.data(), png.size());
  wxImage img(in, wxBITMAP_TYPE_PNG);
  return img.IsOk() ? wxBitmap(img) : wxNullBitmap;
}

wxSize screen_size() {
  wxRect r = wxDisplay(0u).GetGeometry();
  return r.GetSize();
}

namespace {

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop resumes at `done`; an error or a zero
    // count ends it silently.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// May run on any thread, and with the toolkit half broken: plain writes only.
void on_toolkit_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg) {
  std::string what = file.utf8_string() + ":" + std::to_string(line);
  if (!func.empty()) what += " " + func.utf8_string() + "()";
  what += ": " + cond.utf8_string();
  if (!msg.empty()) what += ": " + msg.utf8_string();
  // The message may quote a name from outside: one line, its controls escaped.
  const std::string text = "ツールキットの内部検査に失敗しました: " + common::shown_text(what) + '\n';
  write_all(STDERR_FILENO, text);
  const char* fatal = std::getenv(fatal_assert_variable);
  if (!fatal || !*fatal) return;
  int fd = ::open(fatal, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // If the file cannot be opened, the process still ends with the fatal status.
  if (fd >= 0) {
    write_all(fd, text);
    ::close(fd);
  }
  ::_exit(fatal_assert_status);
}

}  // namespace

void install_assert_handler() { wxSetAssertHandler(on_toolkit_assert); }

}  // namespace platform::wx
