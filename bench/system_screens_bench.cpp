// The save and load screens of a started game, each beside a baseline in the
// same run: moving the highlight between two slots beside one full compose of
// that frame, and turning the load page (ten slot files of 5,000 values read
// and parsed) beside parsing the same ten files' bytes from memory.
#include "runner/app/main_program.h"
#include "runner/core/file_data.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/support/runner/started_game.h"
#include "tests/support/runner/xml_builder.h"
#include "tests/support/shared/bench_timing.h"
#include "tests/support/shared/whole_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vespra;
using test_support::best_of_turns;

constexpr int turns = 5;
constexpr int moves = 200;
constexpr int page_turns = 20;
constexpr int values_per_slot = 5000;
std::size_t sink = 0;

// A snapshot of a game far along: numbered variables, every third a text.
xml slot_document(int file) {
  xml document;
  document.kind = snapshot_kind;
  document.date = "2024-03-05";
  document.time = "07:08:09";
  for (int i = 1; i <= values_per_slot - 2; ++i) {
    // Appended: "@" + to_string(...) trips a false -Wrestrict in GCC 12.
    std::string name = "@";
    name += std::to_string(i);
    document.values[shared_string(name)] =
        i % 3 ? script_value::from_integer(i * 7 + file)
              : script_value::from_string(shared_string("text <" + std::to_string(i + file) + "> & more"));
  }
  document.values[shared_string("image_info0")] = script_value::from_string(shared_string("c(RGB(9,9,9))"));
  document.values[shared_string("next_message_text")] = script_value::from_string(shared_string("hello"));
  return document;
}

void report(const char* what, double ours, double baseline, const char* against, double aim) {
  const double ratio = ours / baseline;
  std::printf("%s: %.3f ms, %.2fx %s (%.3f ms), aim <= %.1f%s\n", what, ours * 1e3, ratio, against, baseline * 1e3, aim,
              ratio <= aim ? "" : "  ** over **");
}

}  // namespace

int main() {
  test_support::started_game g("wait(100000)\n");
  if (!g.started()) {
    std::printf("system screens: the game did not start\n");
    return 1;
  }
  vespra::main& m = g.game;
  // Pages 1 and 2 full, each slot a different file.
  std::vector<std::string> page_bytes;
  for (int n = 1; n <= 20; ++n) {
    const std::string bytes = test_support::written(slot_document(n));
    test_support::write_text(g.save_path(slot_file_name(n).str()), bytes);
    if (n <= 10) page_bytes.push_back(bytes);
  }

  {
    m.set_ui_mode(ui_save);
    g.host.clock.advance(1);
    m.tick();
    m.set_current_item(0);
    const auto [move, compose] = best_of_turns(
        turns, [] {},
        [&] {
          for (int i = 0; i < moves; ++i) m.set_current_item(1 - m.current_item());
          sink += static_cast<std::size_t>(m.current_item());
        },
        [&] {
          for (int i = 0; i < moves; ++i) m.compose_frame(nullptr, nullptr);
          sink += m.back_buffer().pixels[0];
        });
    report("highlight move between two slots", move / moves, compose / moves, "one full compose", 0.3);
  }
  {
    m.set_ui_mode(ui_load);
    std::vector<file_data> in_memory(page_bytes.size());
    for (std::size_t i = 0; i < page_bytes.size(); ++i) in_memory[i].put_text(page_bytes[i]);
    const auto [turn, parse] = best_of_turns(
        turns, [] {},
        [&] {
          for (int i = 0; i < page_turns; ++i) i % 2 ? m.page_up() : m.page_down();
          sink += static_cast<std::size_t>(m.slot_exists(9));
        },
        [&] {
          for (int i = 0; i < page_turns; ++i) {
            for (auto& data : in_memory) {
              data.seek(0, 0);
              xml document;
              document.load(data);
              sink += document.values.size();
            }
          }
        });
    if (!m.slot_exists(9)) std::printf("system screens: the load page holds no slots\n");
    report("load-page turn, ten slots of 5,000 values", turn / page_turns, parse / page_turns,
           "xml::load of the same bytes in memory", 1.5);
  }
  m.set_ui_mode(ui_game);
  return sink == 0xFFFFFFFF;
}
