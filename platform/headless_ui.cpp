/*
 * Answers boxes and pickers from queues instead of a person, without ever waiting. Each question
 * takes the next queued entry, and what was asked, answered or left without a pick is kept in
 * lists to be read after the run. The first answer that does not fit its box sets misfit, and from
 * then on every question box gets its stopping answer.
 */
#include "platform/headless_ui.h"

#include "common/shown_text.h"

#include <algorithm>

namespace platform {

std::string headless_ui::one_line(std::string_view text) {
  // Every other control shows escaped: a box's text never drives the terminal.
  std::string line = common::shown_lines(text);
  // The newline becomes two characters, a backslash and an n, so the search resumes two places on.
  for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2) line.replace(at, 1, "\\n");
  return line;
}

std::string headless_ui::box_line(std::string_view caption, std::string_view text) {
  return "[" + one_line(caption) + "] " + one_line(text);
}

std::string_view answer_name(int answer) {
  switch (answer) {
    case id_yes:
      return "yes";
    case id_no:
      return "no";
    case id_ok:
      return "ok";
    // Anything but yes, no and ok reads as "cancel", including the 0 that parse_answer gives for
    // an unknown word.
    default:
      return "cancel";
  }
}

bool headless_ui::answer_fits(int answer, unsigned flags) {
  // The low four bits choose the buttons; higher flags such as an icon do not affect the fit.
  switch (flags & 0xF) {
    case mb_yesno:
      return answer == id_yes || answer == id_no;
    case mb_yesnocancel:
      return answer == id_yes || answer == id_no || answer == id_cancel;
    case mb_okcancel:
      return answer == id_ok || answer == id_cancel;
    default:
      return false;
  }
}

int headless_ui::message_box(std::string_view text, std::string_view caption, unsigned flags) {
  unsigned buttons = flags & 0xF;
  // Stands for boxes that ask nothing: they use up no queued answer and ignore always.
  int answer = id_ok;
  std::string note;
  if (buttons == mb_yesno || buttons == mb_yesnocancel || buttons == mb_okcancel) {
    // A yes/no/cancel box also stops with No, not Cancel.
    int stop = buttons == mb_okcancel ? id_cancel : id_no;
    // Comes before the queue: after a misfit the remaining answers may no longer line up with
    // their boxes, so they stay queued and are reported as not taken.
    if (!misfit.empty()) {
      answer = stop;
      note = "（合わない回答があったため、ここで止めます）";
    } else if (!answers.empty()) {
      answer = answers.front();
      // Removed before the fit is checked, so a misfitting answer is not listed again among the
      // leftovers.
      answers.pop_front();
      if (!answer_fits(answer, flags)) {
        misfit = "--answer " + std::string(answer_name(answer)) + " はこのボックスに合いません: " + one_line(text);
        answer = stop;
        note = "（--answer がこのボックスに合わないため、ここで止めます）";
      }
    } else if (always != 0) {
      // --always says yes or no to every question; on an OK/Cancel box that is OK or Cancel.
      answer = buttons == mb_okcancel ? (always == id_yes ? id_ok : id_cancel) : always;
    } else {
      answer = stop;
      note = "（回答がないため、ここで止めます）";
    }
  }
  boxes.push_back({std::string(caption), std::string(text), flags, answer});
  if (out_) {
    *out_ << box_line(caption, text);
    if (buttons != mb_ok) *out_ << " -> " << answer_name(answer) << note;
    *out_ << '\n';
    out_->flush();
  }
  return answer;
}

bool headless_ui::show_about(std::string_view program_name) {
  message_box(program_name, about_box_caption, mb_ok);
  return true;
}

namespace {
std::optional<std::filesystem::path> take(std::deque<std::string>& q) {
  if (q.empty()) return std::nullopt;
  std::string p = std::move(q.front());
  q.pop_front();
  // An empty entry is used up yet counts as no pick.
  if (p.empty()) return std::nullopt;
  return std::filesystem::path(p);
}
}  // namespace

std::optional<std::filesystem::path> headless_ui::take_input() {
  const std::size_t n = input_picks_asked_++;
  auto p = take(input_picks);
  // The count of asks, answered or not, chooses the option to name, and the last one serves all
  // further asks: with two options, a third ask without a pick reports the second.
  if (!p && !input_options.empty()) unanswered.push_back(input_options[std::min(n, input_options.size() - 1)]);
  return p;
}

std::optional<std::filesystem::path> headless_ui::take_output() {
  auto p = take(output_picks);
  if (!p) unanswered.push_back(output_option);
  return p;
}

std::optional<std::filesystem::path> headless_ui::pick_file(std::string_view title, std::string_view,
                                                            const std::vector<file_filter>& filters) {
  pick_titles.emplace_back(title);
  // Only file picks add filters, so the indexes of pick_filters and pick_titles can differ once
  // another picker has been used.
  pick_filters.push_back(filters);
  return take_input();
}

std::optional<std::filesystem::path> headless_ui::pick_folder(std::string_view title, const std::filesystem::path&,
                                                              pick_role role) {
  pick_titles.emplace_back(title);
  return role == pick_role::input ? take_input() : take_output();
}

std::optional<std::string> headless_ui::pick_from_list(std::string_view title, const std::vector<std::string>&) {
  pick_titles.emplace_back(title);
  auto p = take_input();
  if (!p) return std::nullopt;
  // The queued text is returned without being compared with the offered list.
  return p->string();
}

}  // namespace platform
