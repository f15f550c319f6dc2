#include "runner/core/log.h"

#include "common/shown_text.h"

#include <string>
#include <vector>

namespace vespra {

namespace {

// A formatted line as the log keeps it: a control character that a name or a
// game's text brought in shows escaped (no CP932 character holds one), and each
// line break becomes CR LF (the file keeps the line ends of the text-mode file it
// always was).
std::string logged_text(std::string_view line) {
  std::string text;
  for (std::size_t from = 0;;) {
    const std::size_t at = line.find('\n', from);
    text += common::shown_control_bytes(line.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return text;
    text += "\r\n";
    from = at + 1;
  }
}

}  // namespace

log& log::instance() {
  static log the_log;
  return the_log;
}

log::~log() = default;

void log::set_file_name(const std::filesystem::path& path) {
  if (path.empty())
    file_name_.reset();
  else
    file_name_ = path;
}

void log::write(const char* format, va_list args) {
  if (window_) {
    // A window line is cut to 256 bytes before its line breaks become CR LF.
    char cut[257];
    int n = std::vsnprintf(cut, sizeof cut, format, args);
    if (n < 0) return;
    window_->append_log(logged_text(std::string_view(cut, std::min<std::size_t>(static_cast<std::size_t>(n), 256))));
    return;
  }
  if (!file_name_) return;
  if (!file_) {
    file_.reset(std::fopen(file_name_->c_str(), "ab"));
    if (!file_) {
      // A log file that cannot be opened is not tried again.
      file_name_.reset();
      return;
    }
  }
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (n <= 0) return;
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  const std::string text = logged_text(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  std::fwrite(text.data(), 1, text.size(), file_.get());
  std::fflush(file_.get());
}

namespace {

void write_at_level(std::int32_t min_level, const char* format, va_list args) {
  log& l = log::instance();
  if (l.level >= min_level) l.write(format, args);
}

}  // namespace

void log_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_at_level(1, format, args);
  va_end(args);
}

void log_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_at_level(2, format, args);
  va_end(args);
}

void log_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_at_level(3, format, args);
  va_end(args);
}

}  // namespace vespra
