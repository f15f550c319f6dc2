// The ui without a screen: picks and answers come from queues that the command
// line or a test fills; every box prints "[caption] text" and is recorded.
#pragma once

#include "platform/ui.h"

#include <deque>
#include <ostream>

namespace platform {

struct recorded_box {
  std::string caption;
  std::string text;
  unsigned flags = 0;
  int answer = 0;
};

// "yes", "no", "ok" or "cancel" for id_yes, id_no, id_ok, id_cancel.
std::string_view answer_name(int answer);

class headless_ui : public ui {
 public:
  explicit headless_ui(std::ostream* out = nullptr) : out_(out) {}

  // Queued picks: a missing or empty answer is a cancelled pick. The input
  // queue answers file picks, input-folder picks and list picks (taken as given), the
  // output queue output-folder picks.
  std::deque<std::string> input_picks;
  std::deque<std::string> output_picks;
  // The options that fill the queues, to name a pick that got no path: the input
  // queue's picks take these in order (the last names every later one).
  std::vector<std::string> input_options{"--input"};
  std::string output_option{"--output"};
  // The option of each pick that got no path: the command line left it out (or empty).
  std::vector<std::string> unanswered;
  // Queued answers to question boxes, in order (id_yes, id_no, id_ok, id_cancel). Yes and
  // no answer a Yes/No question, ok and cancel an OK/Cancel one; a box with only OK takes none.
  std::deque<int> answers;
  // Answer for questions once `answers` is empty: 0 takes the answer that stops the command.
  int always = 0;
  // "--answer ok はこのボックスに合いません: <box text>" once a queued answer met a box it does not fit.
  // That box and every later question take the answer that stops the command.
  std::string misfit;

  std::vector<recorded_box> boxes;
  // What the pickers were asked, for tests.
  std::vector<std::string> pick_titles;
  std::vector<std::vector<file_filter>> pick_filters;

  int message_box(std::string_view text, std::string_view caption, unsigned flags) override;
  std::optional<std::filesystem::path> pick_file(std::string_view title, std::string_view ok_label,
                                                 const std::vector<file_filter>& filters) override;
  std::optional<std::filesystem::path> pick_folder(std::string_view title, const std::filesystem::path& start,
                                                   pick_role role = pick_role::output) override;
  std::optional<std::string> pick_from_list(std::string_view title, const std::vector<std::string>& choices) override;
  // The About box as a box with only OK: "[バージョン情報] program name".
  bool show_about(std::string_view program_name) override;

  // "[caption] text", each as one_line() writes it.
  static std::string box_line(std::string_view caption, std::string_view text);
  // The text with line breaks written as "\n", carriage returns left out, and
  // every other control shown as common::shown_text shows it.
  static std::string one_line(std::string_view text);

  // Whether `answer` fits a box with `flags`.
  static bool answer_fits(int answer, unsigned flags);

 private:
  // The next pick of the input or the output queue; a missing one is named in `unanswered`.
  std::optional<std::filesystem::path> take_input();
  std::optional<std::filesystem::path> take_output();

  std::ostream* out_;
  std::size_t input_picks_asked_ = 0;
};

}  // namespace platform
