// Any bytes as slot 1's file in the save folder of a started game: the load
// page opens, the cursor rests on the slot until its preview follows, the
// whole frame is composed, the slot is chosen and the game ticks on from
// what it held. Nothing may read out of bounds or run away on what a slot
// file can say. One started game serves every input; a new game and the game
// screen bring it back between them.
#include "runner/app/main_program.h"
#include "runner/core/log.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/support/runner/started_game.h"
#include "tests/support/shared/whole_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vespra;

// Every line formatted, none kept: the log would grow with every input.
class dropped_lines : public log_target {
 public:
  void append_log(std::string_view) override {}
};

// A small screen keeps each of the input's composes cheap.
xml small_screen() {
  xml profile;
  profile.kind = "profile";
  const struct {
    const char* name;
    std::int32_t value;
  } sizes[] = {{"sys_width", 160},          {"sys_height", 120},        {"sys_small_font_size", 4},
               {"sys_medium_font_size", 6}, {"sys_large_font_size", 8}, {"font_size", 6}};
  for (const auto& s : sizes) profile.values[shared_string(s.name)] = script_value::from_integer(s.value);
  return profile;
}

struct fixture {
  fixture() {
    if (!g.started()) std::abort();
    log::instance().set_window(&lines);
    log::instance().level = 3;
  }
  ~fixture() { log::instance().set_window(nullptr); }
  fixture(const fixture&) = delete;
  fixture& operator=(const fixture&) = delete;

  xml profile = small_screen();
  test_support::started_game g{"wait(100000)\n", &profile};
  dropped_lines lines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixture f;
  test_support::started_game& g = f.g;
  main& m = g.game;
  test_support::write_text(g.save_path(slot_file_name(1).str()),
                           std::string_view(reinterpret_cast<const char*>(data), size));
  m.save_page = 0;
  m.set_ui_mode(ui_load);
  // The pointer onto slot 1 (only a filled slot takes it), then a rest.
  const rect slot = m.item_rect(0);
  m.on_mouse_move(slot.x + 1, slot.y + 1);
  g.host.clock.advance(100);
  m.tick();
  m.compose_frame(nullptr, nullptr);
  m.confirm();
  if (m.ui_mode != ui_game) m.set_ui_mode(ui_game);
  for (int i = 0; i < 4; ++i) {
    g.host.clock.advance(1 + i * 50);
    m.tick();
  }
  m.on_mouse_move(50, 50);
  m.cycle_item(false);
  m.compose_frame(nullptr, nullptr);
  m.system->restart();
  m.set_ui_mode(ui_game);
  // What the host printed (boxes, audio) would pile up over the inputs.
  g.out.str(std::string());
  return 0;
}
