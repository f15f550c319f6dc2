// Fakes for driving the runner's game state without an interpreter, players
// or image descriptors: script levels made of queued steps, a recording
// audio port and transitions that end after k steps.
#pragma once

#include "runner/core/system.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using level_step = std::function<void(vespra::system&)>;

// The steps of each fake script and message, and what the levels did.
// A level runs its steps in order, one per interpret; its line is 1 + the
// steps taken, so a level opened at line n goes on with step n. With no step
// left it asks for a return, as the end of a text does.
class fake_scripts {
 public:
  // Steps of a script file (message -1) or of message n of a message file.
  void set(const std::string& file, std::vector<level_step> steps, std::int32_t message = -1) {
    steps_[{file, message}] = std::move(steps);
  }
  const std::vector<level_step>& steps_of(const std::string& file, std::int32_t message) const;

  vespra::script_level_factory factory();

  // "create f m l c", "open f m l c", "label f name", "step f m line",
  // "end f m" in order.
  std::vector<std::string> events;
  // Labels that find_label does not find.
  std::vector<std::string> missing_labels;

 private:
  std::map<std::pair<std::string, std::int32_t>, std::vector<level_step>> steps_;
  std::vector<level_step> none_;
};

class fake_level : public vespra::script_level {
 public:
  fake_level(fake_scripts& scripts, vespra::system& owner, const vespra::shared_string& file, std::int32_t message,
             std::int32_t line, std::int32_t column);

  void interpret() override;
  void open(const vespra::shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) override;
  bool find_label(const vespra::shared_string& label) override;

  vespra::shared_string file() const override { return file_; }
  std::int32_t message() const override { return message_; }
  std::int32_t line() const override { return line_; }
  std::int32_t column() const override { return column_; }

 private:
  fake_scripts& scripts_;
  vespra::system& system_;
  vespra::shared_string file_;
  std::int32_t message_;
  std::int32_t line_;
  std::int32_t column_;
};

// A message level as message mode runs it, in two steps: the message's text
// (what stands between the first pair of double quotes) typed into the frame,
// then the wait at its end.
std::vector<level_step> message_steps();

class recording_audio : public vespra::audio_port {
 public:
  bool cd_play(std::int32_t first, std::int32_t last, bool loop) override;
  bool cd_stop() override;
  bool wave_play(const vespra::shared_string& file, bool loop) override;
  bool wave_stop() override;

  // "cd_play 3 5 1", "cd_stop", "wave_play bgm.wav 1", "wave_stop".
  std::vector<std::string> calls;
};

// Effects written "<letter>(<step>,<k>)": the letters are those of the
// image descriptors (h, t, v, y are transitions, t waits twice as long, s is
// the shake), and the effect ends when its step reaches k.
std::string k_step_effect(char letter, int step, int k);

struct k_step_transitions {
  vespra::transition_functions functions();
  // The step of every effect advanced to, in order.
  std::vector<int> visited;
};

// Seams wired to the fakes.
inline vespra::system_seams fake_seams(fake_scripts& scripts, recording_audio& audio, k_step_transitions& transitions) {
  return {scripts.factory(), &audio, transitions.functions()};
}

}  // namespace test_support
