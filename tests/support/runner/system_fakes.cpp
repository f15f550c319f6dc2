/*
 * Stands in for the script interpreter, the audio player and the effect functions, so that a test
 * can drive the system and then read what happened from plain lists. The factory hands the system
 * fake levels; each interpret looks its step up by file and message in the shared fake_scripts,
 * logs it and runs it against the system. Levels hold only a reference to fake_scripts and the
 * factory only its address, so that object must outlive both.
 */
#include "tests/support/runner/system_fakes.h"

#include "runner/core/file_data.h"

#include <cstdio>
#include <memory>

namespace test_support {

using vespra::shared_string;

namespace {

std::string position_text(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) {
  return file.str() + " " + std::to_string(message) + " " + std::to_string(line) + " " + std::to_string(column);
}

}  // namespace

// An unknown script yields the empty none_, so a level on it ends at its first interpret; none_ is
// a member so that the returned reference stays valid.
const std::vector<level_step>& fake_scripts::steps_of(const std::string& file, std::int32_t message) const {
  auto it = steps_.find({file, message});
  return it == steps_.end() ? none_ : it->second;
}

vespra::script_level_factory fake_scripts::factory() {
  return [this](vespra::system& owner, const shared_string& file, std::int32_t message, std::int32_t line,
                std::int32_t column) -> std::unique_ptr<vespra::script_level> {
    events.push_back("create " + position_text(file, message, line, column));
    return std::make_unique<fake_level>(*this, owner, file, message, line, column);
  };
}

fake_level::fake_level(fake_scripts& scripts, vespra::system& owner, const shared_string& file, std::int32_t message,
                       std::int32_t line, std::int32_t column)
    : scripts_(scripts), system_(owner), file_(file), message_(message), line_(line), column_(column) {}

void fake_level::interpret() {
  const std::vector<level_step>& steps = scripts_.steps_of(file_.str(), message_);
  const std::size_t index = line_ < 1 ? 0 : static_cast<std::size_t>(line_ - 1);
  if (index >= steps.size()) {
    scripts_.events.push_back("end " + file_.str() + " " + std::to_string(message_));
    system_.request_jump(vespra::jump_return, {}, -1, 1, 1, {});
    return;
  }
  scripts_.events.push_back("step " + file_.str() + " " + std::to_string(message_) + " " + std::to_string(line_));
  // Advanced before the step runs, so that a step which opens another position keeps the line it
  // asked for.
  ++line_;
  // The step may destroy this level (a restart, a load): nothing of it is
  // touched after the call.
  const level_step step = steps[index];
  // The system is reached through a local because system_ goes with the level; step is a copy, so
  // it survives even a set() on its own script.
  vespra::system& owner = system_;
  step(owner);
}

void fake_level::open(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) {
  scripts_.events.push_back("open " + position_text(file, message, line, column));
  file_ = file;
  message_ = message;
  line_ = line;
  column_ = column;
}

// A hit does not move the level: the steps go on from the current line.
bool fake_level::find_label(const shared_string& label) {
  scripts_.events.push_back("label " + file_.str() + " " + label.str());
  for (const std::string& missing : scripts_.missing_labels)
    if (missing == label.str()) return false;
  return true;
}

std::vector<level_step> message_steps() {
  return {
      [](vespra::system& s) {
        const vespra::script_level& top = *s.interpreter_stack.back();
        vespra::file_data stream;
        s.open_script_text(stream, top.file(), top.message());
        std::string_view text = stream.view();
        const std::size_t open = text.find('"');
        // When no quote opens, npos is passed on, since open + 1 would wrap to 0. For say "Hi" the
        // quotes are at 4 and 7, and substr(5, 2) gives Hi.
        const std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
        if (close != std::string_view::npos) s.add_message_text(text.substr(open + 1, close - open - 1), true);
      },
      [](vespra::system& s) { s.wait_message(); },
  };
}

bool recording_audio::cd_play(std::int32_t first, std::int32_t last, bool loop) {
  calls.push_back("cd_play " + std::to_string(first) + " " + std::to_string(last) + " " + (loop ? "1" : "0"));
  return true;
}

bool recording_audio::cd_stop() {
  calls.emplace_back("cd_stop");
  return true;
}

bool recording_audio::wave_play(const shared_string& file, bool loop) {
  calls.push_back("wave_play " + file.str() + " " + (loop ? "1" : "0"));
  return true;
}

bool recording_audio::wave_stop() {
  calls.emplace_back("wave_stop");
  return true;
}

std::string k_step_effect(char letter, int step, int k) {
  return std::string(1, letter) + "(" + std::to_string(step) + "," + std::to_string(k) + ")";
}

vespra::transition_functions k_step_transitions::functions() {
  vespra::transition_functions t;
  t.advance = [this](const shared_string& effect, int steps) -> shared_string {
    int step = 0, k = 0;
    char letter = 0;
    // An empty result ends the effect, and unreadable text gives one too. Advancing h(2,5) by 2
    // records 4 and gives h(4,5); another 2 makes 6, past the 5, so it ends with nothing recorded.
    if (std::sscanf(effect.c_str(), "%c(%d,%d)", &letter, &step, &k) != 3) return {};
    step += steps;
    if (step >= k) return {};
    visited.push_back(step);
    return shared_string(k_step_effect(letter, step, k));
  };
  t.step_factor = [](const shared_string& effect) { return effect.view().starts_with("t") ? 2 : 1; };
  t.is_transition = [](const shared_string& effect) {
    return !effect.empty() && std::string_view("htvy").find(effect.view()[0]) != std::string_view::npos;
  };
  return t;
}

}  // namespace test_support
