/*
 * Turns tab-separated rows of text into a flat, ordered list of menu nodes whose depth numbers
 * carry the tree, then searches or prints that list. Parsing is strict: the first malformed row
 * throws with its line number, so a caller gets a whole menu or none. The program's own menu is
 * parsed from the built-in text on first use and kept until exit. Label lookup reads that shared
 * copy, while printing takes whichever list it is handed.
 */
#include "converter/app/menu_data.h"

#include "converter/app/resources.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace qm {

namespace {

// Cuts at most fields - 1 times. With fields = 5, "0, item, 7, normal, a, b" joined by tabs gives
// five pieces, the last being "a", a tab and "b". Too few tabs give fewer pieces, which the caller
// must check. The pieces are views into `line` and own nothing.
std::vector<std::string_view> split_tabs(std::string_view line, std::size_t fields) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (out.size() + 1 < fields) {
    std::size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) break;
    out.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
  out.push_back(line.substr(pos));  // the label keeps any tabs and blanks of its own
  return out;
}

int to_int(std::string_view s, int line_no) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is not part of a number, so the test on `end` is
  // what rejects "12x". An empty field fails through `ec`.
  if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 0xFFFF)
    throw std::runtime_error("menu row " + std::to_string(line_no) + ": bad number \"" + std::string(s) + "\"");
  return v;
}

}  // namespace

std::vector<platform::menu_node> parse_menu_rows(std::string_view text) {
  std::vector<platform::menu_node> out;
  int line_no = 0;
  // Starting at -1 makes 0 the only depth the first row may have.
  int prev_depth = -1;
  bool prev_popup = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Skipped rows count too, so the number in an error is the line's real place in the text.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto f = split_tabs(line, 5);
    auto fail = [&](const char* what) {
      throw std::runtime_error("menu row " + std::to_string(line_no) + ": " + what);
    };
    if (f.size() != 5) fail("expected five fields");
    platform::menu_node n;
    n.depth = to_int(f[0], line_no);
    // A node is at most one level below the one before it, and only below a popup.
    if (n.depth > prev_depth + 1 || (n.depth == prev_depth + 1 && prev_depth >= 0 && !prev_popup))
      fail("depth does not follow the tree");
    if (f[1] == "popup")
      n.kind = platform::menu_node::popup;
    else if (f[1] == "item")
      n.kind = platform::menu_node::item;
    else if (f[1] == "separator")
      n.kind = platform::menu_node::separator;
    else
      fail("unknown kind");
    n.id = to_int(f[2], line_no);
    if (f[3] == "grayed")
      n.grayed = true;
    else if (f[3] == "inactive")
      n.inactive = true;
    else if (f[3] != "normal")
      fail("unknown state");
    n.label = std::string(f[4]);
    // Only the row just before is remembered: a following row may drop back by any number of
    // levels, but may go deeper only by one.
    prev_depth = n.depth;
    prev_popup = n.kind == platform::menu_node::popup;
    out.push_back(std::move(n));
  }
  return out;
}

// The static is built once, on the first call. If parsing throws, it stays unbuilt and the next
// call tries again.
const std::vector<platform::menu_node>& qm_menu() {
  static const std::vector<platform::menu_node> menu = parse_menu_rows(resources::menu_text());
  return menu;
}

// The returned view points into the static menu, so it stays valid after the call. Popups and
// separators are passed over even when their id matches.
std::string_view menu_label(int id) {
  for (const auto& n : qm_menu())
    if (n.kind == platform::menu_node::item && n.id == id) return n.label;
  return {};
}

void print_menu(std::ostream& out, const std::vector<platform::menu_node>& menu) {
  for (const auto& n : menu) {
    out << std::string(static_cast<std::size_t>(n.depth) * 2, ' ');
    switch (n.kind) {
      case platform::menu_node::popup:
        out << "+ \"" << n.label << '"';
        break;
      case platform::menu_node::separator:
        out << "---";
        break;
      case platform::menu_node::item:
        out << n.id << " \"" << n.label << '"';
        if (n.grayed) out << " grayed";
        if (n.inactive) out << " inactive";
        break;
    }
    out << '\n';
  }
}

}  // namespace qm
