// What the game state drives but does not own: the script levels of its call
// stack, the audio players and the transition arithmetic of the image
// descriptors. The application wires the real ones; tests wire fakes.
#pragma once

#include "runner/core/shared_string.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vespra {

class system;

// One level of the call stack: a script file, or one message of a message file.
class script_level {
 public:
  virtual ~script_level() = default;

  // One step: a statement, or one character or escape of a message.
  virtual void interpret() = 0;
  // Starts the level over at another place; the text is loaded on the next read.
  virtual void open(const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column) = 0;
  // Moves behind the label; false (standing at the text's end) when it is missing.
  virtual bool find_label(const shared_string& label) = 0;

  virtual shared_string file() const = 0;
  virtual std::int32_t message() const = 0;  // below 0: a script file
  // Of the next character to read, from 1.
  virtual std::int32_t line() const = 0;
  virtual std::int32_t column() const = 0;
};

using script_level_factory = std::function<std::unique_ptr<script_level>(
    system& owner, const shared_string& file, std::int32_t message, std::int32_t line, std::int32_t column)>;

// The CD and wave players as the game state applies its audio values.
class audio_port {
 public:
  virtual ~audio_port() = default;
  virtual bool cd_play(std::int32_t first, std::int32_t last, bool loop) = 0;
  virtual bool cd_stop() = 0;
  virtual bool wave_play(const shared_string& file, bool loop) = 0;
  virtual bool wave_stop() = 0;
};

// The transition arithmetic of the running effect in image layer 0.
struct transition_functions {
  // The effect n steps further; the empty text when it has ended.
  std::function<shared_string(const shared_string& effect, int steps)> advance;
  // Multiplies the 50 ms wait of one effect step.
  std::function<int(const shared_string& effect)> step_factor;
  // False for the shake, whose steps are taken one at a time.
  std::function<bool(const shared_string& effect)> is_transition;
};

struct system_seams {
  script_level_factory levels;         // none: no level can be created
  audio_port* audio = nullptr;         // not owned; none: every player call fails
  transition_functions transitions{};  // none: an effect ends at its first step
};

}  // namespace vespra
