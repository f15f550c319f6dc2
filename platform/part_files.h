// The named files a run is still writing (part files), removed when the
// process is ended by SIGINT, SIGTERM or SIGHUP: an interrupted run leaves
// none behind. The handlers do nothing but remove the files marked now, then
// end the process by the same signal, so its status still says which.
#pragma once

#include "platform/fd_io.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Installs the handlers, once. A signal that was ignored when the program
// started (nohup, a background job) stays ignored. Each program's main calls
// it before anything else.
void remove_part_files_on_signals();

// The mark on one named file: while it is held, the file is removed should
// one of those signals end the process.
class part_file_mark {
 public:
  part_file_mark() = default;
  // Marks `path` at once: a file of the program's own (a private folder, a
  // name no one else takes), whether it is there yet or not. Unmarked when
  // its folder does not open.
  explicit part_file_mark(const std::filesystem::path& path);
  ~part_file_mark() { clear(); }
  part_file_mark(const part_file_mark&) = delete;
  part_file_mark& operator=(const part_file_mark&) = delete;

  // Runs `make`, which creates `name` in the folder `dir` and says whether it
  // did, and marks what it made, with no moment between the two at which a
  // signal would leave the file behind. `make`'s answer, its errno kept.
  bool create(int dir, std::string_view name, const std::function<bool()>& make);
  // The file has taken its final name, or is gone: it is no longer removed.
  void clear();
  bool marked() const { return slot_ != nullptr; }

 private:
  struct part_file_slot* slot_ = nullptr;
};

}  // namespace platform
