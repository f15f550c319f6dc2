#include "converter/toolkit/run_outcome.h"

#include "common/shown_text.h"
#include "converter/toolkit/log_line.h"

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
  log_note(line);
  if (g_current) g_current->note(common::shown_text(line));
}

void record_shown_failure() {
  if (g_current) g_current->fail_shown();
}

std::size_t recorded_failures() { return g_current ? g_current->failures() : 0; }

bool first_showing_in_run(std::string_view key) { return g_current ? g_current->first_showing(key) : true; }

}  // namespace qm
