/*
 * Holds one process-wide ui pointer without owning it; current_ui throws while it is null.
 */
#include "platform/ui.h"

#include <stdexcept>

namespace platform {

namespace {
ui* g_ui = nullptr;
}

ui& current_ui() {
  if (!g_ui) throw std::logic_error("no ui set");
  return *g_ui;
}

ui* current_ui_if_set() { return g_ui; }

void set_current_ui(ui* u) { g_ui = u; }

}  // namespace platform
