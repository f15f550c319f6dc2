#include "platform/headless_ui.h"

namespace platform {

std::string headless_ui::box_line(std::string_view caption, std::string_view text) {
  std::string line = "[";
  line += caption;
  line += "] ";
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  return line;
}

int headless_ui::message_box(std::string_view text, std::string_view caption, unsigned flags) {
  unsigned buttons = flags & 0xF;
  int answer = id_ok;
  std::string note;
  if (buttons == mb_yesno || buttons == mb_yesnocancel || buttons == mb_okcancel) {
    int stop = buttons == mb_okcancel ? id_cancel : id_no;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    } else if (always != 0) {
      answer = always;
    } else {
      answer = stop;
      note = " (no answer given: stopping)";
    }
    // Map an answer that this box has no button for onto the one that means the same.
    if (buttons == mb_okcancel) {
      if (answer == id_yes) answer = id_ok;
      if (answer == id_no) answer = id_cancel;
    } else {
      if (answer == id_ok) answer = id_yes;
      if (answer == id_cancel && buttons == mb_yesno) answer = id_no;
    }
  }
  boxes.push_back({std::string(caption), std::string(text), flags, answer});
  if (out_) {
    *out_ << box_line(caption, text);
    if (buttons != mb_ok)
      *out_ << " -> "
            << (answer == id_yes  ? "yes"
                : answer == id_no ? "no"
                : answer == id_ok ? "ok"
                                  : "cancel")
            << note;
    *out_ << '\n';
    out_->flush();
  }
  return answer;
}

namespace {
std::optional<std::filesystem::path> take(std::deque<std::string>& q) {
  if (q.empty()) return std::nullopt;
  std::string p = std::move(q.front());
  q.pop_front();
  if (p.empty()) return std::nullopt;
  return std::filesystem::path(p);
}
}  // namespace

std::optional<std::filesystem::path> headless_ui::pick_file(std::string_view title, std::string_view,
                                                            const std::vector<file_filter>& filters) {
  pick_titles.emplace_back(title);
  pick_filters.push_back(filters);
  return take(input_picks);
}

std::optional<std::filesystem::path> headless_ui::pick_folder(std::string_view title, const std::filesystem::path&,
                                                              pick_role role) {
  pick_titles.emplace_back(title);
  return take(role == pick_role::input ? input_picks : output_picks);
}

}  // namespace platform
