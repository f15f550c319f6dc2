/*
 * Runs the game without a window: it reads the options and the events, builds a host, a box ui and
 * an audio backend that write lines to the output, and hands them to win_main. The event feed
 * hangs on the host's schedule, giving due events to main before a tick and dumping frames after
 * it. Sheet lines take another path and wait in their own queue until the settings sheet asks for
 * its next action. The box ui, main instance, log and file serializer are shared by the process,
 * so they are put back, closed or cleared when the run ends.
 */
#include "runner/app/headless_run.h"

#include "common/shown_text.h"
#include "platform/headless_runner_host.h"
#include "platform/headless_ui.h"
#include "platform/text.h"
#include "runner/app/frame_png.h"
#include "runner/app/headless_events.h"
#include "runner/app/headless_options.h"
#include "runner/app/key_table.h"
#include "runner/app/main_program.h"
#include "runner/app/settings_sheet.h"
#include "runner/core/file_serializer.h"
#include "runner/core/log.h"
#include "runner/core/recording_audio_backend.h"
#include "runner/core/system.h"
#include "runner/core/xml.h"

#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace vespra {

namespace {

// Sets the process's box ui for the run and puts the old one back.
class ui_scope {
 public:
  explicit ui_scope(platform::ui& u) : old_(platform::current_ui_if_set()) { platform::set_current_ui(&u); }
  ~ui_scope() { platform::set_current_ui(old_); }
  // A copy would put the old ui back a second time, perhaps over one set since.
  ui_scope(const ui_scope&) = delete;
  ui_scope& operator=(const ui_scope&) = delete;

 private:
  platform::ui* old_;
};

// The value of that name where the game state keeps it: the state stores,
// then the variables, then the named values.
const script_value* find_named_value(const system& s, const shared_string& name) {
  // A name with an id is looked up by that id alone, and a miss in the stores does not fall back
  // to the named values. Id 0 means the name has none. In both groups the first hit wins, so a
  // value in local_system hides one with the same id in global_system.
  const value_id id = s.name_to_id(name);
  if (id != 0) {
    for (const value_store* store : {&s.local_system, &s.global_system, &s.local_script, &s.global_script}) {
      auto it = store->find(id);
      if (it != store->end()) return &it->second;
    }
    return nullptr;
  }
  for (const named_values* named : {&s.local_named, &s.global_named}) {
    auto it = named->find(name);
    if (it != named->end()) return &it->second;
  }
  return nullptr;
}

std::string value_line(const system& s, const std::string& name) {
  // The events file is UTF-8 while the game state is keyed in CP932. A name with no CP932 form
  // cannot be a key there, so it prints "nul" like a missing one.
  const auto cp932 = platform::utf8_to_cp932(name);
  const script_value* value = cp932 ? find_named_value(s, shared_string(*cp932)) : nullptr;
  // The name as the events file gave it, controls and all: shown escaped.
  std::string line = "[value] " + common::shown_text(name) + " " + (value ? kind_name(value->kind()) : "nul");
  const std::string text = value ? platform::cp932_to_utf8(value->to_string().view()) : std::string();
  if (!text.empty()) line += " " + platform::headless_ui::one_line(text);
  return line;
}

// A screen's descriptor or text as one UTF-8 line.
std::string screen_line(const shared_string& text) {
  return platform::headless_ui::one_line(platform::cp932_to_utf8(text.view()));
}

struct events_file {
  std::vector<headless_event> events;
  std::string error;
};

events_file read_events(const std::string& path) {
  events_file r;
  // No path means no events, which is not an error.
  if (path.empty()) return r;
  // Read as bytes; the parser deals with CRLF line ends itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = "cannot read --events " + path;
    return r;
  }
  std::ostringstream text;
  text << in.rdbuf();
  headless_events_result parsed = parse_headless_events(text.str());
  if (!parsed.error.empty()) {
    r.error = path + ": " + parsed.error;
    return r;
  }
  r.events = std::move(parsed.events);
  return r;
}

// Feeds the due events to the application and dumps frames after the ticks.
class event_feed {
 public:
  // The hooks set here capture this object, so it must stay at one address and outlive every call
  // that the host's sheet or main makes through them.
  event_feed(main& m, platform::headless_runner_host& host, recording_audio_backend& audio, std::ostream& out,
             std::vector<headless_event> events, std::vector<frame_dump> dumps)
      : m_(m), host_(host), audio_(audio), out_(out), dumps_(std::move(dumps)) {
    // The sheet's lines wait for the sheet; the rest come as their time does.
    for (auto& e : events) {
      if (e.kind == headless_event_kind::sheet) {
        sheet_lines_.push_back(std::move(e));
      } else {
        events_.push_back(std::move(e));
      }
    }
    host_.sheet.line_out = [this](const std::string& line) { out_ << common::shown_text(line) << '\n' << std::flush; };
    host_.sheet.next_action = [this] { return next_sheet_action(); };
    m_.settings_sheet_runner = [this](xml& document, bool& changed) { return run_sheet(document, changed); };
  }

  // Sends every event due by t in file order: with events at 10, 10 and 20, a tick at 16 sends the
  // first two. The index moves on before dispatch runs, so an event is not sent twice even if its
  // handling comes back here. Once the window is closed, the remaining events stay unsent.
  void before_tick(std::int64_t t) {
    while (next_ < events_.size() && events_[next_].ms <= t && host_.window_open()) dispatch(events_[next_++]);
  }

  void after_tick(std::int64_t t) {
    for (auto& d : dumps_) {
      // A dump is taken at the first tick at or after its time: asked for at 20 with ticks at 16
      // and 32, it shows the frame of 32. An empty path marks one already handled, so a failed
      // write is noted once and not tried again.
      if (d.ms > t || d.path.empty()) continue;
      if (!write_frame_png(d.path, m_.back_buffer())) failed_dumps_.push_back(d.path);
      d.path.clear();
    }
  }

  const std::vector<std::string>& failed_dumps() const { return failed_dumps_; }

 private:
  // The next sheet line, once the clock has moved on to its time.
  std::optional<platform::sheet_action> next_sheet_action() {
    if (sheet_lines_.empty()) return std::nullopt;
    headless_event e = std::move(sheet_lines_.front());
    sheet_lines_.pop_front();
    // The sheet holds up the normal feed while it is open, so its own lines move the simulated
    // clock.
    host_.advance_to(e.ms);
    // Kept until the sheet has returned, when run_sheet writes the pairs into the document.
    if (e.sheet.kind == platform::sheet_action::ok) stores_ = std::move(e.stores);
    return e.sheet;
  }

  // The sheet as the window would run it; OK then stores its line's pairs.
  bool run_sheet(xml& document, bool& changed) {
    // Pairs left from an earlier sheet must not be stored by this one.
    stores_.clear();
    // The headless machine's one drive, whatever this one has.
    settings_sheet& sheet = settings_sheet::instance();
    // The sheet is a single shared instance, so its real drive lookup is kept and put back right
    // after the run, before either return.
    auto drives = std::exchange(sheet.drives, [] { return std::vector<std::string>{"/dev/sr0"}; });
    const bool ok = m_.run_settings_sheet(document, changed);
    sheet.drives = std::move(drives);
    // A sheet that was not accepted stores no pairs.
    if (!ok) return false;
    for (const auto& [name, literal] : stores_) {
      const auto cp932_name = platform::utf8_to_cp932(name);
      const auto cp932_literal = platform::utf8_to_cp932(literal);
      // A pair that cannot be written in CP932 is passed over, and the rest are still stored.
      if (!cp932_name || !cp932_literal) continue;
      const script_value value = parse_value(shared_string(*cp932_literal));
      const shared_string key(*cp932_name);
      const auto it = document.values.find(key);
      // An equal value leaves changed as the sheet set it; this loop can raise the flag but does
      // not lower it.
      if (it != document.values.end() && it->second == value) continue;
      document.values[key] = value;
      changed = true;
    }
    return true;
  }

  void dispatch(const headless_event& e) {
    switch (e.kind) {
      case headless_event_kind::key:
      case headless_event_kind::keyup: {
        const auto key = key_by_name(e.key);
        if (!key) return;
        platform::host_key k;
        // The runner_key values are themselves the codes that a host key carries.
        k.code = static_cast<std::int32_t>(*key);
        k.down = e.kind == headless_event_kind::key;
        k.shift = e.shift;
        k.ctrl = e.ctrl;
        k.alt = e.alt;
        m_.on_key(k);
        return;
      }
      case headless_event_kind::move:
      case headless_event_kind::click:
      case headless_event_kind::rclick:
        // Remembered because a wheel line has no position of its own: the wheel turns where the
        // mouse last was, or at 0,0 before any mouse event.
        mouse_x_ = e.x;
        mouse_y_ = e.y;
        if (e.kind == headless_event_kind::move) {
          m_.on_mouse_move(e.x, e.y);
        } else if (e.kind == headless_event_kind::click) {
          m_.on_left_click(e.x, e.y);
        } else {
          m_.on_right_click(e.x, e.y);
        }
        return;
      case headless_event_kind::wheel:
        // A notch is 120 units, so 2 notches give 240 and -1 gives -120.
        m_.on_wheel(mouse_x_, mouse_y_, e.x * 120);
        return;
      case headless_event_kind::cd_end:
        audio_.end_play();
        return;
      case headless_event_kind::close:
        host_.close_now();
        return;
      case headless_event_kind::show_value:
        out_ << value_line(*m_.system, e.name) << '\n' << std::flush;
        return;
      case headless_event_kind::sheet:
        // The constructor has moved sheet lines to their own queue, so none arrive here.
        return;
      case headless_event_kind::show_screen:
        out_ << "[ui] " << m_.ui_mode << ' ' << m_.current_item() << ' ' << m_.system->skip_mode << '\n'
             << "[desc] " << screen_line(m_.screen_descriptor()) << '\n'
             << "[text] " << screen_line(m_.screen_text()) << '\n'
             << std::flush;
        return;
    }
  }

  main& m_;
  platform::headless_runner_host& host_;
  recording_audio_backend& audio_;
  std::ostream& out_;
  // In time order, as the parser demands; next_ is the index of the first one not yet sent.
  std::vector<headless_event> events_;
  std::deque<headless_event> sheet_lines_;
  std::vector<std::pair<std::string, std::string>> stores_;
  std::size_t next_ = 0;
  std::vector<frame_dump> dumps_;
  std::vector<std::string> failed_dumps_;
  std::int32_t mouse_x_ = 0, mouse_y_ = 0;
};

}  // namespace

int run_headless(const std::vector<std::string>& arguments, const std::string& runner_folder, std::ostream& out,
                 std::ostream& err) {
  const headless_options options = parse_headless_options(arguments);
  if (!options.error.empty()) {
    write_usage_error(err, options.error);
    // Usage errors and an unreadable events file both end here with 2, before any shared state is
    // touched.
    return 2;
  }
  events_file events = read_events(options.events_path);
  if (!events.error.empty()) {
    err << "vespra: " << common::shown_text(events.error) << '\n';
    return 2;
  }

  platform::headless_ui boxes(&out);
  // Declared after the boxes so that it is destroyed first, and the process does not keep a
  // pointer to a dead ui.
  ui_scope boxes_scope(boxes);
  platform::headless_runner_host host(out, boxes);
  host.clock.pinned = options.clock_date;
  recording_audio_backend audio([&out](const std::string& line) {
    out << "[audio] " << common::shown_text(platform::cp932_to_utf8(line)) << '\n' << std::flush;
  });
  file_serializer& files = file_serializer::instance();
  // The serializer outlives this call, so it is cleared before and after the run to keep runs in
  // one process apart.
  files.clear();

  int status = 1;
  std::vector<std::string> failed_dumps;
  {
    main m(host, audio, files);
    m.standard_error = &err;
    m.set_runner_folder(runner_folder);
    m.set_diagnostics(err);
    main::set_instance(&m);
    // Declared after main, which it refers to, so it goes first when the block ends.
    event_feed feed(m, host, audio, out, std::move(events.events), options.dumps);
    host.schedule.run_ms = options.run_ms;
    host.schedule.tick_ms = options.tick_ms;
    host.schedule.before_tick = [&feed](std::int64_t t) { feed.before_tick(t); };
    host.schedule.after_tick = [&feed](std::int64_t t) { feed.after_tick(t); };
    status = win_main(m, options.start_up_arguments);
    // Copied out because the feed ends with this block.
    failed_dumps = feed.failed_dumps();
    // Cleared while main still exists, so that nobody can reach it through the instance once it is
    // destroyed.
    main::set_instance(nullptr);
  }
  // The log outlives main and its window, so it must let go of the window before it is closed.
  log::instance().set_window(nullptr);
  log::instance().close();
  files.clear();
  for (const auto& path : failed_dumps) err << "vespra: cannot write " << common::shown_text(path) << '\n';
  // A frame that was asked for and not written is a failed run.
  if (status == 0 && !failed_dumps.empty()) status = 1;
  return status;
}

}  // namespace vespra
