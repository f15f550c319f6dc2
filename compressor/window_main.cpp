// wardpress-window: the compressor's small window. wardpress hands every start
// that is no headless run, help or usage error over to it (same process, same
// argv), so that only this image links the window toolkit.
#include "compressor/wardpress_commands.h"
#include "platform/part_files.h"
#include "platform/wx/wx_program.h"

int main(int argc, char** argv) {
  platform::remove_part_files_on_signals();
  return platform::run_with_window_system(argc, argv, [](platform::ui& ui) {
    platform::set_current_ui(&ui);
    return ui.run_main_window(wardpress::wardpress_window_spec(),
                              [&ui](int id) { wardpress::run_wardpress_command(id, ui); });
  });
}
