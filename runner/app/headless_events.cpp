/*
 * Turns the text of an events file into a list of events in time order, or into one error naming
 * the first bad line. Each line is split into words, and parse_line picks the event kind from the
 * second word, leaving sheet lines to parse_sheet. The helpers may leave an event half filled when
 * they fail, which is harmless because the caller then drops the whole list.
 */
#include "runner/app/headless_events.h"

#include "runner/app/key_table.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace vespra {

namespace {

// The whole word must be a number: "12x", "+5" and a value too large for 64 bits all fail, while
// "-5" passes.
bool parse_number(const std::string& word, std::int64_t& value) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && p == end;
}

// Goes through 64 bits so that an out-of-range number is refused rather than cut; value is left
// alone on failure.
bool parse_int32(const std::string& word, std::int32_t& value) {
  std::int64_t wide = 0;
  if (!parse_number(word, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<std::int32_t>(wide);
  return true;
}

// The key with its modifiers; false for an unknown name.
bool parse_key(std::string word, headless_event& event) {
  const struct {
    std::string_view prefix;
    bool headless_event::*flag;
  } modifiers[] = {
      {"shift+", &headless_event::shift}, {"ctrl+", &headless_event::ctrl}, {"alt+", &headless_event::alt}};
  // Repeats until a pass strips nothing, so the modifiers may come in any order. "ctrl+shift+tab"
  // loses "ctrl+" in the first pass and "shift+" in the second, leaving "tab".
  for (bool found = true; found;) {
    found = false;
    for (const auto& m : modifiers) {
      if (word.starts_with(m.prefix)) {
        event.*m.flag = true;
        word.erase(0, m.prefix.size());
        found = true;
      }
    }
  }
  if (!key_by_name(word)) return false;
  event.key = word;
  return true;
}

// The line after its first `count` words and the one blank that follows them.
std::string rest_of_line(const std::string& line, std::size_t count) {
  std::size_t i = 0;
  auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  for (std::size_t word = 0; word < count; ++word) {
    while (i < line.size() && blank(i)) ++i;
    while (i < line.size() && !blank(i)) ++i;
  }
  // Just one blank is skipped, so further blanks belong to the value. With a count of 4, "500
  // sheet set 3  a b" gives " a b", its leading blank kept.
  if (i < line.size()) ++i;
  return line.substr(std::min(i, line.size()));
}

std::string parse_sheet(const std::vector<std::string>& words, const std::string& line, headless_event& event) {
  using platform::sheet_action;
  event.kind = headless_event_kind::sheet;
  if (words.size() < 3) return "bad sheet";
  // The words after the action. The size check above keeps this unsigned subtraction from
  // wrapping.
  const std::size_t n = words.size() - 3;
  const std::string& what = words[2];
  sheet_action& a = event.sheet;
  if (what == "page" || what == "press") {
    a.kind = what == "page" ? sheet_action::page : sheet_action::press;
    if (n != 1 || !parse_int32(words[3], a.number)) return "bad sheet " + what;
    return {};
  }
  if (what == "set") {
    a.kind = sheet_action::set;
    if (n < 1 || !parse_int32(words[3], a.number)) return "bad sheet set";
    // Taken from the raw line, because the split words have lost their spacing. With nothing after
    // the number the value is empty.
    a.value = rest_of_line(line, 4);
    return {};
  }
  if (what == "show" || what == "cancel") {
    a.kind = what == "show" ? sheet_action::show : sheet_action::cancel;
    return n == 0 ? std::string() : "extra words";
  }
  if (what == "ok") {
    a.kind = sheet_action::ok;
    for (std::size_t i = 3; i < words.size(); ++i) {
      // Splits at the first "=", so "a=b=c" stores "b=c" under "a". "a=" stores an empty literal,
      // and "=b" is refused for want of a name.
      const std::size_t equals = words[i].find('=');
      if (equals == 0 || equals == std::string::npos) return "bad pair " + words[i];
      event.stores.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
    }
    return {};
  }
  return "bad sheet " + what;
}

// The event of one line's words; empty text when it is understood.
std::string parse_line(const std::vector<std::string>& words, const std::string& line, headless_event& event) {
  // The caller has skipped blank lines, so there is a first word to read.
  if (!parse_number(words[0], event.ms) || event.ms < 0) return "bad time " + words[0];
  if (words.size() < 2) return "no event";
  const std::string& what = words[1];
  const std::size_t n = words.size() - 2;
  if (what == "key" || what == "keyup") {
    event.kind = what == "key" ? headless_event_kind::key : headless_event_kind::keyup;
    if (n != 1 || !parse_key(words[2], event)) return "bad key";
    return {};
  }
  if (what == "focus_out") {
    // The window loses the keys: as a Ctrl released elsewhere.
    event.kind = headless_event_kind::keyup;
    // action_for_key turns a release of Ctrl into the end of the Ctrl skip.
    event.key = "ctrl";
    return n == 0 ? std::string() : "extra words";
  }
  // The second press of a double click is a click.
  if (what == "move" || what == "click" || what == "rclick" || what == "dclick" || what == "rdclick") {
    event.kind = what == "move"                        ? headless_event_kind::move
                 : what == "click" || what == "dclick" ? headless_event_kind::click
                                                       : headless_event_kind::rclick;
    if (n != 2 || !parse_int32(words[2], event.x) || !parse_int32(words[3], event.y)) return "bad position";
    return {};
  }
  if (what == "wheel") {
    event.kind = headless_event_kind::wheel;
    if (n != 1 || !parse_int32(words[2], event.x)) return "bad wheel";
    return {};
  }
  if (what == "cd_end" || what == "close") {
    event.kind = what == "close" ? headless_event_kind::close : headless_event_kind::cd_end;
    return n == 0 ? std::string() : "extra words";
  }
  if (what == "show") {
    if (n == 1 && words[2] == "screen") {
      event.kind = headless_event_kind::show_screen;
      return {};
    }
    event.kind = headless_event_kind::show_value;
    if (n != 2 || words[2] != "value") return "bad show";
    event.name = words[3];
    return {};
  }
  if (what == "sheet") return parse_sheet(words, line, event);
  return "unknown event " + what;
}

}  // namespace

headless_events_result parse_headless_events(std::string_view text) {
  headless_events_result result;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Skipped lines are counted too, so the number in an error is the line's place in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    // Files with CRLF ends leave a carriage return here, which would otherwise end up in the value
    // of a "sheet set" line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty() || words[0].starts_with("#")) continue;
    headless_event event;
    std::string why = parse_line(words, line, event);
    // Equal times are allowed and keep their file order. Sheet lines take part in this check as
    // well, though they are queued apart later.
    if (why.empty() && !result.events.empty() && event.ms < result.events.back().ms) why = "time goes back";
    if (!why.empty()) {
      result.events.clear();
      result.error = "line " + std::to_string(number) + ": " + why;
      return result;
    }
    result.events.push_back(std::move(event));
  }
  return result;
}

}  // namespace vespra
