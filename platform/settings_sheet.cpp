/*
 * Runs a settings sheet without a window: show() takes actions from a queue and then from a
 * callback, applies each to the caller's pages and reports to the caller's events object. A vector
 * local to show() records which pages have been shown, and sheet_value_lines uses it to leave out
 * the others. Edits go straight into the caller's controls and are not rolled back when show()
 * returns false.
 */
#include "platform/settings_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace platform {

// The pointer leads into `controls`, so adding or removing controls can invalidate it. With
// duplicate ids the first match wins.
sheet_control* sheet_page::find(int id) {
  for (auto& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::vector<std::string> sheet_value_lines(const std::vector<sheet_page>& pages, const std::vector<bool>& visited) {
  // The map puts the lines in id order; if two visited pages share an id, the later page's value
  // replaces the earlier one.
  std::map<int, std::string> values;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // Pages beyond the end of `visited` count as not visited.
    if (p >= visited.size() || !visited[p]) continue;
    for (const auto& c : pages[p].controls) {
      switch (c.kind) {
        case sheet_control_kind::check:
          values[c.id] = c.checked ? "1" : "0";
          break;
        case sheet_control_kind::list:
          values[c.id] = std::to_string(c.selection);
          break;
        case sheet_control_kind::combo:
        case sheet_control_kind::edit:
          values[c.id] = c.text;
          break;
        case sheet_control_kind::spin:
          values[c.id] = std::to_string(c.number);
          break;
        default:
          break;
      }
    }
  }
  std::vector<std::string> lines;
  for (const auto& [id, v] : values) lines.push_back("[sheet] " + std::to_string(id) + " " + v);
  return lines;
}

bool headless_sheet_window::show(const std::string&, std::vector<sheet_page>& pages, sheet_events& events) {
  if (pages.empty()) return false;
  std::vector<bool> visited(pages.size(), false);
  int current = 0;
  auto visit = [&](int index) {
    current = index;
    // page_shown runs once per page, so coming back to a page does not refill it over the edits
    // made there.
    if (!visited[index]) {
      visited[index] = true;
      events.page_shown(index, pages[index]);
    }
    // A shown preview panel asks for its pixels.
    if (pages[index].find(2110) != nullptr) events.preview_pixels(preview_width, preview_height);
  };
  visit(0);
  auto take = [this]() -> std::optional<sheet_action> {
    // The callback is asked only while the queue is empty; with no callback set, the loop ends and
    // show() returns false.
    if (actions.empty()) return next_action ? next_action() : std::nullopt;
    sheet_action a = std::move(actions.front());
    actions.pop_front();
    return a;
  };
  while (std::optional<sheet_action> next = take()) {
    sheet_action& a = *next;
    switch (a.kind) {
      case sheet_action::page:
        // With 3 pages, number 3 shows index 2, while 0 and 4 are ignored.
        if (a.number >= 1 && a.number <= static_cast<int>(pages.size())) visit(a.number - 1);
        break;
      case sheet_action::set:
      case sheet_action::press: {
        // Only the current page is searched, so an id on another page changes nothing and sends no
        // command.
        sheet_control* c = pages[current].find(a.number);
        if (c == nullptr) break;
        if (a.kind == sheet_action::set) {
          switch (c->kind) {
            case sheet_control_kind::check:
              c->checked = a.value == "1";
              break;
            case sheet_control_kind::list: {
              int n = std::atoi(a.value.c_str());
              // With 3 entries, "2" selects the last and "3" or "-1" selects none; atoi reads text
              // without a number as 0.
              c->selection = n >= 0 && n < static_cast<int>(c->entries.size()) ? n : -1;
              break;
            }
            case sheet_control_kind::combo: {
              c->text = a.value;
              // Text that matches no entry is kept, with selection -1.
              auto it = std::find(c->entries.begin(), c->entries.end(), a.value);
              c->selection = it == c->entries.end() ? -1 : static_cast<int>(it - c->entries.begin());
              break;
            }
            case sheet_control_kind::edit:
              c->text = a.value;
              break;
            case sheet_control_kind::spin: {
              // Typed garbage keeps the last valid number.
              char* end = nullptr;
              long n = std::strtol(a.value.c_str(), &end, 10);
              // With limits 1 to 10, "25" becomes 10, while "7x" and an empty value leave the
              // number alone.
              if (end != a.value.c_str() && *end == '\0')
                c->number = static_cast<std::int32_t>(std::clamp<long>(n, c->low, c->high));
              break;
            }
            default:
              break;
          }
        }
        // The model may change the page here, so `c` is not used afterwards and the next line
        // searches again.
        events.command(current, pages[current], a.number);
        if (pages[current].find(2110) != nullptr) events.preview_pixels(preview_width, preview_height);
        break;
      }
      case sheet_action::show:
        for (auto& line : sheet_value_lines(pages, visited)) {
          shown_lines.push_back(line);
          if (line_out) line_out(line);
        }
        break;
      case sheet_action::ok:
        return true;
      case sheet_action::cancel:
        return false;
    }
  }
  return false;
}

}  // namespace platform
