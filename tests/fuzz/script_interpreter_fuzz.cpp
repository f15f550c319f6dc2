// Any bytes as a script and as a message, started at a replay position taken
// from the input: every step consumes input or asks for a jump, so the text
// ends (the level asks for its return) in steps linear in its length, and
// the sanitizers see every scanner, grammar and command path it reaches.
#include "runner/core/file_serializer.h"
#include "runner/core/system.h"
#include "runner/script/interpreter.h"
#include "tests/support/runner/system_fakes.h"
#include "tests/support/shared/scratch_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Steps until the level asks for its return; false when it never does.
bool runs_to_its_end(vespra::system& sys, vespra::interpreter& level, std::size_t length) {
  const std::size_t limit = 4 * length + 16;
  for (std::size_t i = 0; i < limit; ++i) {
    sys.jump = {};
    level.interpret();
    if (sys.jump.kind == vespra::jump_return) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static test_support::scratch_folder folder;
  static test_support::recording_audio audio;
  static const bool ready = [] {
    std::filesystem::create_directory(folder.path() / "unpack");
    auto& files = vespra::file_serializer::instance();
    files.base_dir = folder.path();
    files.save_dir = folder.path();
    files.add_game_sources();
    return true;
  }();
  (void)ready;
  const std::int32_t line = 1 + data[0] % 8;
  const std::int32_t column = 1 + data[1] % 64;
  const bool message = data[2] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  vespra::system sys({vespra::interpreter_factory(), &audio, {}});
  sys.set_integer_value(vespra::ids::message_frame_count, 1);
  if (message) {
    vespra::file_data source;
    source.assign_text(std::string("0 ").append(text));
    if (!sys.message_texts.parse(source)) return 0;
    sys.message_texts.set_file_name("m.txt");
    vespra::interpreter level(sys, "m.txt", 0, line, column);
    if (!runs_to_its_end(sys, level, sys.message_texts.text(0).length())) std::abort();
  } else {
    folder.write("unpack/s.txt", text);
    vespra::interpreter level(sys, "s.txt", -1, line, column);
    if (!runs_to_its_end(sys, level, text.size())) std::abort();
  }
  audio.calls.clear();
  return 0;
}
