// Runs real scripts and message files on the game state: the files go into a
// scratch game folder's "unpack", the interpreter is the system's level
// factory, the players are the recording fake, the effects step through the
// real image descriptors, and time is the tick driver's simulated clock.
#pragma once

#include "runner/core/system.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/log_capture.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/runner/tick_driver.h"
#include "tests/support/shared/scratch_folder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class script_harness {
 public:
  script_harness();
  ~script_harness();
  script_harness(const script_harness&) = delete;
  script_harness& operator=(const script_harness&) = delete;

  // A script or message file (bytes as they stand: CP932) in the game folder.
  void add_file(const std::string& name, std::string_view bytes);
  // A new game starting at the script: its level on the stack, nothing run yet.
  void start(const std::string& script);
  // Writes "start.txt" with the text and starts it.
  void start_text(std::string_view text);

  // One step of the top level as the tick would run it, without the tick's
  // jump handling; false with no level.
  bool step();
  // Ticks until the mode is m or the call stack is empty, at most limit_ms.
  bool run_until_mode(std::int32_t m, std::int64_t limit_ms = 10000);
  // Ticks until the game has ended (no level left or mode 100).
  bool run_to_end(std::int64_t limit_ms = 10000);
  // The player's click on a prompt or click wait.
  void click();
  // The player picks selection entry n.
  void choose(std::int32_t n);

  // Reports.
  std::string variable(std::int32_t n) const;        // "@n" as the save documents write it
  std::string value(const std::string& name) const;  // a state value by its name ("message_text0")
  std::int32_t mode() const { return sys.mode(); }
  std::string pending_jump() const;  // "goto b.txt -1 1 1 _x", "" for none
  std::string stack_info(std::int32_t n) const { return sys.stack_info_text(n).str(); }
  std::vector<std::string> log_lines() const;  // each with its newline
  void clear_log() { log_.clear(); }
  vespra::interpreter* top() const;

  scratch_folder folder;
  recording_audio audio;
  vespra::system sys;
  tick_driver driver{sys};

 private:
  log_capture log_;
};

// "type text = value @line:column" of each token of the text as a fresh
// interpreter reads it, up to and including the end.
std::vector<std::string> dump_tokens(vespra::system& owner, const std::string& file);
std::string describe_token(const vespra::token& t);

}  // namespace test_support
