// The runner's diagnostics: one process-wide log, filtered by a level, that
// writes whole lines (formats supplied by the callers, ending in "\n") to a
// window target while one is set, else appends them to the log file.
//
// Every runner singleton that may log while it is torn down takes
// log::instance() in its own constructor, so the log is built before it and
// destroyed after it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vespra {

// Where lines go while a window shows the log. The text is at most 256 bytes
// of the line with every LF turned into CR LF; any other control character
// comes escaped (\xNN), as in the file.
class log_target {
 public:
  virtual ~log_target() = default;
  virtual void append_log(std::string_view text) = 0;
};

// The prefix of the Japanese exception lines ("例外:"), as CP932 bytes.
inline constexpr const char* exception_prefix_ja = "\x97\xE1\x8A\x4F:";

// The log file's name in the base folder.
inline constexpr const char* log_file_name = "data.vxr";

class log {
 public:
  static log& instance();

  // Stores the path of the log file; an empty path stores none. A file
  // already open stays open.
  void set_file_name(const std::filesystem::path& path);
  // Closes the log file and forgets its name (at exit).
  void close() {
    file_.reset();
    file_name_.reset();
  }
  // The window target while one exists (not owned); null sends lines to the file.
  void set_window(log_target* window) { window_ = window; }
  log_target* window() const { return window_; }

  // 0 none, 1 errors, 2 and warnings, 3 and reports.
  std::int32_t level = 0;

  void write(const char* format, va_list args);

  ~log();
  log(const log&) = delete;
  log& operator=(const log&) = delete;

 private:
  log() = default;
  struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::optional<std::filesystem::path> file_name_;
  std::unique_ptr<std::FILE, file_closer> file_;
  log_target* window_ = nullptr;
};

// Lines beginning "error : ", "exception : " or the Japanese exception prefix.
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines beginning "warning : ".
void log_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines beginning "report : ".
void log_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vespra
