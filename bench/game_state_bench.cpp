// The game state's hot paths, each timed beside a plain baseline in the same run:
// - 10,000 ticks of 1 ms whose script steps set values, vs as many writes
//   into a plain ordered map;
// - a snapshot of 10,000 variables saved and loaded through its document's
//   bytes, vs writing and reading that same document alone.
#include "runner/core/system.h"
#include "runner/core/xml.h"
#include "tests/support/shared/bench_timing.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace vespra;

std::size_t sink = 0;

// A script level whose every step writes one variable and one state value,
// as assignments and commands do.
class writing_level : public script_level {
 public:
  explicit writing_level(vespra::system& s) : system_(s) {}
  void interpret() override {
    ++steps_;
    system_.store_local_variable(1 + steps_ % 500, script_value::from_integer(steps_));
    system_.set_integer_value(ids::image_info + steps_ % 20, steps_);
  }
  void open(const shared_string&, std::int32_t, std::int32_t, std::int32_t) override {}
  bool find_label(const shared_string&) override { return true; }
  shared_string file() const override { return "start.txt"; }
  std::int32_t message() const override { return -1; }
  std::int32_t line() const override { return 1; }
  std::int32_t column() const override { return 1; }

 private:
  vespra::system& system_;
  std::int32_t steps_ = 0;
};

}  // namespace

int main() {
  constexpr int ticks = 10000;
  constexpr int writes = ticks * 10 * 2;  // ten steps a tick, two values a step

  const system_seams seams{[](vespra::system& s, const shared_string&, std::int32_t, std::int32_t, std::int32_t) {
    return std::unique_ptr<script_level>(new writing_level(s));
  }};
  std::unique_ptr<vespra::system> game;
  auto [tick_ours, tick_base] = test_support::best_of_turns(
      5,
      [&] {
        game = std::make_unique<vespra::system>(seams);
        game->global_system[ids::start_script] = script_value::from_string("start.txt");
        game->restart();
        game->push_history();
      },
      [&] {
        for (int i = 0; i < ticks; ++i) {
          game->tick(1);
          game->screen_dirty = game->text_dirty = false;
        }
        sink += game->local_script.size();
      },
      [&] {
        std::map<value_id, script_value> script, state;
        for (int i = 0; i < writes / 2; ++i) {
          script[1 + i % 500] = script_value::from_integer(i);
          state[ids::image_info + i % 20] = script_value::from_integer(i);
        }
        sink += script.size() + state.size();
      });

  // 10,000 variables of every kind and some state.
  vespra::system saved;
  for (int i = 1; i <= 10000; ++i) {
    switch (i % 4) {
      case 0:
        saved.store_local_variable(i, script_value::from_integer(i * 7919));
        break;
      case 1:
        saved.store_local_variable(i, script_value::from_boolean(i & 2));
        break;
      case 2:
        saved.store_local_variable(i, script_value::from_colour(packed_colour(i % 512, -3, 200)));
        break;
      default:
        saved.store_local_variable(i, script_value::from_string(format_string("\x95\x5C<&> %d", i)));
    }
  }
  for (int i = 0; i < 20; ++i) saved.set_text_value(ids::image_info + i, format_string("l(\"bg%d.bmp\")", i));
  saved.push_history();
  xml document;
  saved.save_snapshot(document);

  auto [snap_ours, snap_base] = test_support::best_of_turns(
      5, [] {},
      [&] {
        xml doc;
        saved.save_snapshot(doc);
        file_data f;
        if (!doc.sav(f)) std::abort();
        f.seek(0, 0);
        xml back;
        if (!back.load(f)) std::abort();
        vespra::system loaded;
        if (!loaded.load_snapshot(back) || loaded.local_script.size() != 10000) std::abort();
      },
      [&] {
        file_data f;
        if (!document.sav(f)) std::abort();
        f.seek(0, 0);
        xml back;
        if (!back.load(f) || back.values.size() != document.values.size()) std::abort();
      });

  std::printf("%d ticks of 1 ms, %d value writes: %.2f ms, %.2fx plain map writes (%.2f ms)\n", ticks, writes,
              tick_ours * 1e3, tick_ours / tick_base, tick_base * 1e3);
  std::printf("snapshot save+load, 10000 variables: %.2f ms, %.2fx document write+read alone (%.2f ms)\n",
              snap_ours * 1e3, snap_ours / snap_base, snap_base * 1e3);
  return sink == 0;
}
