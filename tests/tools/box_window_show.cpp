// Shows message boxes of each kind through a program's own window and box
// road, for the window tests.
//
// usage: box_window_show converter|wardpress|runner KIND...
//   KIND: ok information warning error question yesno okcancel yesnocancel.
//   With the program's main window up (the converter's without its splash),
//   shows box N (caption "box N", text the kind) for each KIND in order,
//   prints "N KIND ANSWER" when it has closed, then closes the main window.
// usage: box_window_show assert
//   starts the window system, fails one toolkit assertion, prints "went on".
#include "compressor/wardpress_commands.h"
#include "converter/app/frame.h"
#include "platform/headless_ui.h"
#include "platform/runner_host.h"
#include "platform/ui.h"
#include "platform/wx/wx_program.h"

#include <wx/wx.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::map<std::string, unsigned> k_kinds = {
    {"ok", platform::mb_ok},
    {"information", platform::mb_ok | platform::mb_iconinformation},
    {"warning", platform::mb_ok | platform::mb_iconwarning},
    {"error", platform::mb_ok | platform::mb_iconerror},
    {"question", platform::mb_ok | platform::mb_iconquestion},
    {"yesno", platform::mb_yesno},
    {"okcancel", platform::mb_okcancel},
    {"yesnocancel", platform::mb_yesnocancel},
};

using box_road = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

void show_boxes(const std::vector<std::string>& kinds, const box_road& show) {
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const int answer = show(kinds[i], "box " + n, k_kinds.at(kinds[i]));
    std::printf("%s %s %s\n", n.c_str(), kinds[i].c_str(), std::string(platform::answer_name(answer)).c_str());
    std::fflush(stdout);
  }
}

// The converter and the compressor: their menu window, boxes through the ui.
int menu_program(int argc, char** argv, platform::window_spec spec, const std::vector<std::string>& kinds) {
  spec.splash = false;
  return platform::run_with_window_system(argc, argv, [&](platform::ui& ui) {
    platform::set_current_ui(&ui);
    // Runs once the loop has started, with the window shown.
    wxTheApp->CallAfter([&] {
      show_boxes(kinds, [](const std::string& text, const std::string& caption, unsigned flags) {
        return platform::current_ui().message_box(text, caption, flags);
      });
      ui.close_main_window();
    });
    const int status = ui.run_main_window(spec, [](int) {});
    platform::set_current_ui(nullptr);
    return status;
  });
}

class idle_game : public platform::runner_window_events {
 public:
  bool on_tick() override { return false; }
  void on_key(const platform::host_key&) override {}
  void on_mouse_move(std::int32_t, std::int32_t) override {}
  void on_left_click(std::int32_t, std::int32_t) override {}
  void on_right_click(std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  platform::pixel_view back_buffer() override { return {}; }
  void on_destroy() override {}
};

// The runner: its host's game window, boxes through the host.
int runner_program(int argc, char** argv, const std::vector<std::string>& kinds) {
  std::unique_ptr<platform::runner_host> host = platform::make_wx_runner_host(argc, argv);
  if (!host) return 1;
  idle_game game;
  if (!host->create_main_window(320, 240, "box host", true, game)) return 1;
  host->post([&] {
    show_boxes(kinds, [&](const std::string& text, const std::string& caption, unsigned flags) {
      return host->message_box(text, caption, flags);
    });
    host->close_main_window();
  });
  return host->run_loop();
}

int deliberate_assertion(int argc, char** argv) {
  return platform::run_with_window_system(argc, argv, [](platform::ui&) {
    wxFAIL_MSG("a deliberate assertion");
    std::printf("went on\n");
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "";
  if (program == "assert" && argc == 2) return deliberate_assertion(1, argv);
  std::vector<std::string> kinds(argv + std::min(argc, 2), argv + argc);
  bool known = !kinds.empty();
  for (const auto& k : kinds) known = known && k_kinds.count(k) != 0;
  if (!known || (program != "converter" && program != "wardpress" && program != "runner")) {
    std::fprintf(stderr, "usage: box_window_show converter|wardpress|runner KIND... | box_window_show assert\n");
    return 2;
  }
  // The toolkit sees the program's name alone.
  if (program == "converter") return menu_program(1, argv, qm::main_window_spec(), kinds);
  if (program == "wardpress") return menu_program(1, argv, wardpress::wardpress_window_spec(), kinds);
  return runner_program(1, argv, kinds);
}
