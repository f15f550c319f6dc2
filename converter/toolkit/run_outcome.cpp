/*
 * Keeps the current run's record behind one global pointer, so workers report without being handed
 * it. Each record saves the pointer and restores it when destroyed, so nested records must end in
 * reverse order. With no record open, failures are dropped.
 */
#include "converter/toolkit/run_outcome.h"

#include "common/shown_text.h"
#include "converter/toolkit/log_line.h"
#include "converter/toolkit/system_texts.h"
#include "platform/output_root.h"

#include <utility>

namespace qm {

namespace {
// One command runs at a time, on the window's thread.
run_outcome* g_current = nullptr;
}  // namespace

run_outcome::run_outcome() : previous_(g_current) { g_current = this; }
run_outcome::~run_outcome() { g_current = previous_; }

run_outcome* current_run() { return g_current; }

// A line of the run's lists stays one line whatever a name in it holds.
void record_failure(std::string line) {
  if (g_current) g_current->fail(common::shown_text(line));
}

void record_note(std::string line) {
  // The log gets the line as given, even outside a run; only the list's copy goes through
  // shown_text.
  log_note(line);
  if (g_current) g_current->note(common::shown_text(line));
}

void record_shown_failure() {
  if (g_current) g_current->fail_shown();
}

std::size_t recorded_failures() { return g_current ? g_current->failures() : 0; }

bool first_showing_in_run(std::string_view key) { return g_current ? g_current->first_showing(key) : true; }

std::string picked_folder_line(const std::filesystem::path& folder, int error) {
  std::string shown = folder.native();
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown + ": " + common::text_picked_folder_problem(platform::current_output_root_stood(), error);
}

bool failed_for_picked_folder(int error) {
  // An error of 0 must be ruled out first: it would equal the value of a root that has no error.
  if (!g_current || error == 0 || platform::current_output_root_error().value() != error) return false;
  g_current->fail_for_picked_folder();
  return true;
}

}  // namespace qm
