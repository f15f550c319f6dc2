/*
 * Reads the command line into one options record, where a non-empty error text means the line is
 * wrong. A first look for "--headless" picks one of two grammars: the windowed one accepts just
 * the folder options and help, the headless one takes the run's settings as pairs of option and
 * value. Parsing stops at the first error or at help, so the record may then be partly filled.
 */
#include "runner/app/headless_options.h"

#include "common/shown_text.h"

#include <strings.h>

#include <charconv>
#include <cstdio>

namespace vespra {

namespace {

bool parse_ms(const std::string& word, std::int64_t& value) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && p == end && value >= 0;
}

std::optional<std::tm> parse_date(const std::string& word) {
  std::tm t{};
  int consumed = 0;
  // The length and the consumed count together demand that the pattern covers the whole word. %n
  // adds nothing to the result of sscanf, hence 6 and not 7.
  if (word.size() != 19 ||
      std::sscanf(word.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec, &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
      t.tm_sec > 59) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return t;
}

bool is_help(const std::string& a) { return a == "--help" || a == "-h"; }

bool is_folder_option(const std::string& a) {
  // The folder options match in any letter case; the other options must be written exactly.
  return strcasecmp(a.c_str(), "--base_dir") == 0 || strcasecmp(a.c_str(), "--save_dir") == 0;
}

}  // namespace

const std::string_view usage_text =
    "vespra [--base_dir DIR] [--save_dir DIR]\n"
    "                                     play the game of the base folder in its window\n"
    "vespra --headless [--base_dir DIR] [--save_dir DIR] --run-ms N [--tick-ms N]\n"
    "       [--events FILE] [--dump-at MS:FILE]... [--clock-date YYYY-MM-DDTHH:MM:SS]\n"
    "                                     the same without a window, on a simulated clock\n"
    "vespra --help                        print these lines\n";

headless_options parse_headless_options(const std::vector<std::string>& arguments) {
  headless_options o;
  if (arguments.empty()) return o;
  o.start_up_arguments.push_back(arguments[0]);
  // Done before the main walk because the mode decides how the other words are read, wherever
  // "--headless" stands.
  for (const auto& a : arguments) o.headless = o.headless || a == "--headless";
  auto fail = [&o](std::string why) {
    o.error = std::move(why);
    return o;
  };
  if (!o.headless) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& a = arguments[i];
      if (is_help(a)) {
        o.help = true;
        return o;
      }
      if (is_folder_option(a)) {
        if (i + 1 >= arguments.size()) return fail(a + " needs a value");
        // Steps over the value, so that a folder beginning with "-" is not taken for an unknown
        // option.
        ++i;
      } else if (a.size() > 1 && a[0] == '-') {
        return fail("unknown option " + a);
      }
    }
    return o;
  }
  bool run_ms_given = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--headless") continue;
    if (is_help(a)) {
      o.help = true;
      return o;
    }
    // Past this point every headless option takes a value, so an unknown word at the end of the
    // line is also reported this way.
    if (i + 1 >= arguments.size()) return fail(a + " needs a value");
    // The folders go through the start-up's own walk.
    if (is_folder_option(a)) {
      o.start_up_arguments.insert(o.start_up_arguments.end(), arguments.begin() + i, arguments.begin() + i + 2);
      ++i;
      continue;
    }
    const std::string& v = arguments[++i];
    if (a == "--run-ms") {
      if (!parse_ms(v, o.run_ms)) return fail("bad --run-ms " + v);
      run_ms_given = true;
    } else if (a == "--tick-ms") {
      // Zero is refused for the tick, though it is allowed for the run time.
      if (!parse_ms(v, o.tick_ms) || o.tick_ms == 0) return fail("bad --tick-ms " + v);
    } else if (a == "--events") {
      o.events_path = v;
    } else if (a == "--dump-at") {
      // The first colon ends the time, so "500:a:b.png" is a dump at 500 ms to "a:b.png".
      const auto colon = v.find(':');
      frame_dump dump;
      if (colon == std::string::npos || colon + 1 == v.size() || !parse_ms(v.substr(0, colon), dump.ms)) {
        return fail("bad --dump-at " + v);
      }
      dump.path = v.substr(colon + 1);
      o.dumps.push_back(dump);
    } else if (a == "--clock-date") {
      o.clock_date = parse_date(v);
      if (!o.clock_date) return fail("bad --clock-date " + v);
    } else {
      return fail("unknown option " + a);
    }
  }
  // Checked last; help has already returned and does not need it.
  if (!run_ms_given) return fail("--run-ms is needed");
  return o;
}

void write_usage_error(std::ostream& err, const std::string& why) {
  err << "vespra: " << common::shown_text(why) << '\n' << usage_text;
}

}  // namespace vespra
