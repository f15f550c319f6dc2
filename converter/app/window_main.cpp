// quillmarch-tern-window: the converter's window with its menu. quillmarch-tern
// hands a start without words over to it (same process, same argv), so that
// only this image links the window toolkit.
#include "converter/app/dispatch.h"
#include "converter/app/frame.h"
#include "converter/toolkit/system_texts.h"
#include "platform/headless_ui.h"
#include "platform/instance_guard.h"
#include "platform/part_files.h"
#include "platform/wx/wx_program.h"

#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  platform::remove_part_files_on_signals();
  return platform::run_with_window_system(argc, argv, [](platform::ui& ui) {
    auto lock = platform::instance_guard::acquire(qm::caption_spaced);
    if (!lock.guard) {
      constexpr std::string_view caption = qm::caption_plain;
      // Another start holds the lock, or the lock file does not open: each has its own box.
      const std::string text = lock.held_elsewhere
                                   ? std::string("2重起動は出来ません")
                                   : qm::text_with_reason("ロックファイルを開けません", qm::text_reason(lock.error)) +
                                         "\n" + lock.lock_file.string();
      // Scripts see the box on stdout too.
      std::cout << platform::headless_ui::box_line(caption, text) << std::endl;
      ui.message_box(text, caption, lock.held_elsewhere ? platform::mb_iconwarning : platform::mb_iconerror);
      return lock.held_elsewhere ? 0 : 1;
    }
    return ui.run_main_window(qm::main_window_spec(), [&ui](int id) { qm::run_command(id, ui); });
  });
}
