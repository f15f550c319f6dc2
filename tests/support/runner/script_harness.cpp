/*
 * Sets up a game state on a scratch folder and lets a test drive it the way a player would. A test
 * adds files, starts a script, then steps or ticks it, using click or choose to carry on after a
 * wait, and reads the outcome through the text reports. File lookup goes through the process-wide
 * file_serializer, which the constructor points at this harness's folder and the destructor
 * clears, so two harnesses must not be alive at once.
 */
#include "tests/support/runner/script_harness.h"

#include "runner/core/file_serializer.h"
#include "runner/core/value_texts.h"
#include "runner/graphics/image_descriptor.h"

#include <filesystem>

namespace test_support {

using vespra::shared_string;

// sys takes the address of audio, so audio has to stay declared before it in the class. Sources
// left from an earlier test are cleared first, and both directories are set before
// add_game_sources, which takes no arguments and relies on that state.
script_harness::script_harness() : sys({vespra::interpreter_factory(), &audio, vespra::descriptor_transitions()}) {
  std::filesystem::create_directory(folder.path() / "unpack");
  auto& files = vespra::file_serializer::instance();
  files.clear();
  files.base_dir = folder.path();
  files.save_dir = folder.path();
  files.add_game_sources();
  sys.global_system[vespra::ids::text_speed] = vespra::script_value::from_integer(0);
  // Without packs the sources are the folders; the lines saying so are no test's concern.
  log_.clear();
}

script_harness::~script_harness() { vespra::file_serializer::instance().clear(); }

void script_harness::add_file(const std::string& name, std::string_view bytes) {
  folder.write("unpack/" + name, bytes);
}

void script_harness::start(const std::string& script) {
  sys.global_system[vespra::ids::start_script] = vespra::script_value::from_string(shared_string(script));
  sys.restart();
}

void script_harness::start_text(std::string_view text) {
  add_file("start.txt", text);
  start("start.txt");
}

// Null when the stack is empty and also when the top level is not a vespra::interpreter.
vespra::interpreter* script_harness::top() const {
  if (sys.interpreter_stack.empty()) return nullptr;
  return dynamic_cast<vespra::interpreter*>(sys.interpreter_stack.back().get());
}

// The result says that there was a level to run, not that one remains: the step that empties the
// stack still returns true.
bool script_harness::step() {
  if (sys.interpreter_stack.empty()) return false;
  sys.interpreter_stack.back()->interpret();
  return true;
}

bool script_harness::run_until_mode(std::int32_t m, std::int64_t limit_ms) {
  // An empty stack also ends the wait, so a finished script does not use up the time limit. The
  // second mode check then tells reaching m from merely ending.
  return driver.run_until([&] { return sys.mode() == m || sys.interpreter_stack.empty(); }, limit_ms) &&
         sys.mode() == m;
}

bool script_harness::run_to_end(std::int64_t limit_ms) {
  return driver.run_until([&] { return sys.interpreter_stack.empty() || sys.mode() == vespra::mode_quit; }, limit_ms);
}

void script_harness::click() { sys.set_mode(vespra::mode_run); }

// The choice is stored before the mode changes, so the script finds it when it runs on.
void script_harness::choose(std::int32_t n) {
  sys.set_integer_value(vespra::ids::sel_current, n);
  sys.set_mode(vespra::mode_run);
}

std::string script_harness::variable(std::int32_t n) const { return sys.get_variable(n).to_string().str(); }

std::string script_harness::value(const std::string& name) const {
  const vespra::value_id id = sys.name_to_id(shared_string(name));
  // Reads local_system, not global_system, where start puts the script name.
  return vespra::find_value_by_id(sys.local_system, id).to_string().str();
}

std::string script_harness::pending_jump() const {
  // Indexed by j.kind, so the order must follow the jump constants. The range check below comes
  // before the lookup and turns other kinds into an empty string.
  static const char* const kinds[] = {"", "goto", "gosub", "return"};
  const vespra::jump_request& j = sys.jump;
  if (j.kind <= vespra::jump_none || j.kind > vespra::jump_return) return {};
  return std::string(kinds[j.kind]) + " " + j.file.str() + " " + std::to_string(j.message) + " " +
         std::to_string(j.line) + " " + std::to_string(j.column) + " " + j.label.str();
}

// Text after the last newline still counts as a line: "a\nb" gives "a\n" and "b".
std::vector<std::string> script_harness::log_lines() const {
  std::vector<std::string> lines;
  const std::string& text = log_.text();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string describe_token(const vespra::token& t) {
  std::string s = vespra::token_type_name(t.type);
  s += " " + t.text.str();
  if (t.value.kind() != vespra::kind_empty) s += " = " + t.value.to_string().str();
  return s;
}

std::vector<std::string> dump_tokens(vespra::system& owner, const std::string& file) {
  // This reader is never put on owner's stack, so the game's own levels stay where they are.
  vespra::interpreter reader(owner, shared_string(file), -1, 1, 1);
  std::vector<std::string> out;
  for (;;) {
    const vespra::token t = reader.next_token();
    // The position is read after next_token, so it is where the reader stands once the token is
    // consumed.
    out.push_back(describe_token(t) + " @" + std::to_string(reader.line()) + ":" + std::to_string(reader.column()));
    if (t.type == vespra::end_of_text) return out;
  }
}

}  // namespace test_support
