// What one command's run failed to do, gathered while it runs, so that its
// ending tells the truth: the completion box and exit 0 only when nothing
// failed. The dispatch opens one record around the worker; every failure path
// of a worker or of the kit records into it.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class run_outcome {
 public:
  // Becomes the current run's record until it ends (a nested one wins meanwhile).
  run_outcome();
  ~run_outcome();
  run_outcome(const run_outcome&) = delete;
  run_outcome& operator=(const run_outcome&) = delete;

  bool failed() const { return failures_ != 0; }
  std::size_t failures() const { return failures_; }
  // Failures no box has shown yet, in the user's words; the dispatch lists them.
  const std::vector<std::string>& unshown() const { return unshown_; }

  void fail(std::string line) {
    ++failures_;
    unshown_.push_back(std::move(line));
  }
  void fail_shown() { ++failures_; }
  // A failure that the picked folder's one line tells (it could not be made): counted, not listed.
  void fail_for_picked_folder() {
    ++failures_;
    picked_folder_failed_ = true;
  }
  bool picked_folder_failed() const { return picked_folder_failed_; }
  // A member written in another form than usual (a shortened name): it counts as written.
  void note(std::string line) { notes_.push_back(std::move(line)); }
  const std::vector<std::string>& notes() const { return notes_; }
  // True the first time `key` is asked in this run: a box repeated for every
  // member is shown once, the rest go into the final list.
  bool first_showing(std::string_view key) { return shown_keys_.emplace(key).second; }

 private:
  std::size_t failures_ = 0;
  std::vector<std::string> unshown_;
  std::vector<std::string> notes_;
  std::set<std::string, std::less<>> shown_keys_;
  bool picked_folder_failed_ = false;
  run_outcome* previous_ = nullptr;
};

// The current run's record; nullptr outside a run (tests calling a worker directly).
run_outcome* current_run();

// Records a failure that no box has shown ("name: reason"); it is listed at the run's end.
// Each is one line of the list: its controls (line breaks too) are kept escaped.
void record_failure(std::string line);
// Records a note that no box has shown ("name: what"); it is listed at the run's end, as above.
void record_note(std::string line);
// Records a failure that a box has already shown.
void record_shown_failure();
// How many failures the current run has recorded so far (0 outside a run): a
// worker tells a failed write of a helper from an input it does not take.
std::size_t recorded_failures();
// True the first time `key` is asked in the current run (always true outside a run).
bool first_showing_in_run(std::string_view key);

// The one line that says the picked output folder `folder` cannot serve: it cannot
// be made, or, standing when the current output scope began, not be written;
// `error` (an errno) says why.
std::string picked_folder_line(const std::filesystem::path& folder, int error);
// True when a write that failed with `error` failed only because the picked folder
// could not be made or opened (every output beneath it then fails alike): it counts
// for the current run but is not listed on its own; the command that opened the
// folder says its one line instead. False outside a run.
bool failed_for_picked_folder(int error);

}  // namespace qm
