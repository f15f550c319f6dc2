/*
 * Turns option/value pairs into queued picks and answers on a headless_ui before a run, and
 * afterwards reports from the same object what was missing, misfitting or left over. Parsing
 * writes into the ui as it goes, so pairs ahead of a wrong one have already taken effect when an
 * error text comes back.
 */
#include "platform/headless_run_options.h"

#include "common/shared_texts.h"

namespace platform {

int parse_answer(std::string_view s) {
  if (s == "yes") return id_yes;
  if (s == "no") return id_no;
  if (s == "ok") return id_ok;
  if (s == "cancel") return id_cancel;
  return 0;
}

int finish_headless_run(const headless_ui& ui, int status, std::ostream& err, std::string_view program) {
  for (const std::string& option : ui.unanswered)
    err << program << ": " << common::text_option_not_given(option) << '\n';
  if (!ui.misfit.empty()) err << program << ": " << ui.misfit << '\n';
  if (!ui.answers.empty()) {
    err << program << ": どのボックスも受け取らなかった回答:";
    for (int a : ui.answers) err << " --answer " << answer_name(a);
    err << '\n';
  }
  // Missing picks and leftover answers are only reported; a misfit replaces even a failing status,
  // so 1 becomes 2.
  return ui.misfit.empty() ? status : 2;
}

std::string parse_headless_run_options(std::span<const std::string_view> args, headless_ui& ui,
                                       const own_run_option& own) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view opt = args[i];
    if (i + 1 >= args.size()) return std::string(opt) + " には値が要ります";
    // The second step of i makes the loop go by pairs. A value is taken as it stands: "--input
    // --output" queues a pick named "--output".
    const std::string_view value = args[++i];
    if (own && own(opt, value)) continue;
    if (opt == "--input") {
      ui.input_picks.emplace_back(value);
    } else if (opt == "--output") {
      ui.output_picks.emplace_back(value);
    } else if (opt == "--answer") {
      const int a = parse_answer(value);
      if (a == 0) return "--answer には yes, no, ok, cancel のどれかを指定します";
      ui.answers.push_back(a);
    } else if (opt == "--always") {
      if (value != "yes" && value != "no") return "--always には yes か no を指定します";
      ui.always = value == "yes" ? id_yes : id_no;
    } else {
      return "知らないオプションです: " + std::string(opt);
    }
  }
  return {};
}

}  // namespace platform
