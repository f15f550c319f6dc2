/*
 * Checks the menu both as printed text and as a list of nodes, then the parser that turns
 * tab-separated rows into such nodes. The printed form is read back with regular expressions and
 * tallied, while the other tests walk the nodes directly. The tree is a flat list in display order
 * in which depth alone carries the nesting, so a node's parent is the nearest earlier node of
 * smaller depth.
 */
#include "converter/app/menu_data.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

using platform::menu_node;

struct tree_counts {
  int nodes = 0, popups = 0, separators = 0, items = 0, grayed = 0, inactive = 0;
  // Maps each id to the number of times it is printed, so its size is the count of distinct ids,
  // not of items.
  std::map<int, int> ids;
};

// Counts the tree as `quillmarch-tern menu` prints it, line by line.
tree_counts count_printed(const std::string& text) {
  static const std::regex popup(R"re(^ *\+ ".*"$)re");
  static const std::regex sep(R"re(^ *---$)re");
  // Group 1 is the id, 2 the label, 3 the state with its leading space. The label match is greedy
  // and runs to the last fitting quote, so a label may hold quotes itself.
  static const std::regex item(R"re(^ *(\d+) "(.*)"( grayed| inactive)?$)re");
  tree_counts c;
  std::istringstream in(text);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    // Counted before the line is classified, so a line of unknown form still counts as a node and
    // the three kinds no longer add up to the total.
    ++c.nodes;
    if (std::regex_match(line, popup)) {
      ++c.popups;
    } else if (std::regex_match(line, sep)) {
      ++c.separators;
    } else if (std::regex_match(line, m, item)) {
      ++c.items;
      ++c.ids[std::stoi(m[1])];
      // For an item with no state, group 3 took no part in the match and compares as an empty
      // string, so neither counter moves.
      if (m[3] == " grayed") ++c.grayed;
      if (m[3] == " inactive") ++c.inactive;
    } else {
      ADD_FAILURE() << "line not in the tree's form: " << line;
    }
  }
  return c;
}

TEST(MenuData, PrintedTreeHoldsTheListingsCounts) {
  std::ostringstream out;
  qm::print_menu(out, qm::qm_menu());
  tree_counts c = count_printed(out.str());
  EXPECT_EQ(c.nodes, 339);
  EXPECT_EQ(c.popups, 97);
  EXPECT_EQ(c.separators, 11);
  EXPECT_EQ(c.items, 231);
  // 231 items share 226 ids, a surplus of 5. The five ids listed below therefore appear exactly
  // twice each.
  EXPECT_EQ(c.ids.size(), 226u);
  std::set<int> twice;
  for (auto [id, n] : c.ids)
    if (n > 1) twice.insert(id);
  EXPECT_EQ(twice, (std::set<int>{200, 40011, 40099, 40138, 40251}));
  EXPECT_EQ(c.grayed, 12);
  EXPECT_EQ(c.inactive, 13);
}

TEST(MenuData, TopLevelAndNesting) {
  const auto& menu = qm::qm_menu();
  std::vector<std::string> top;
  for (const auto& n : menu)
    if (n.depth == 0) top.push_back(n.label);
  EXPECT_EQ(top, (std::vector<std::string>{"抽出実行", "ファイル変換", "ﾊﾞｰｼﾞｮﾝ情報", "終了(&Q)"}));
  EXPECT_EQ(menu.back().kind, menu_node::item);
  EXPECT_EQ(menu.back().id, 40003);
  // Every node but the first hangs under a popup one level up.
  for (std::size_t i = 1; i < menu.size(); ++i) {
    if (menu[i].depth == 0) continue;
    std::size_t p = i;
    // Steps back over siblings and their subtrees to the first shallower node. With depths 0, 1,
    // 2, 1 the last node passes the 2 and the 1 and stops at the 0, its parent. If no shallower
    // node exists, p ends at 0 and the depth check fails.
    while (p > 0 && menu[--p].depth >= menu[i].depth) {
    }
    EXPECT_EQ(menu[p].depth, menu[i].depth - 1) << menu[i].label;
    EXPECT_EQ(menu[p].kind, menu_node::popup) << menu[i].label;
  }
}

TEST(MenuData, LabelsAndStatesOfChosenItems) {
  struct row {
    int id;
    const char* label;
    bool grayed, inactive;
  };
  const row rows[] = {
      {40253, "全データ", false, false},
      {40200, "合計対応ソフト数：73本！ 実行可能数：6本", false, true},
      {40251, "実行", true, false},  // its first place, under まじかる☆ている
      {40127, "BMP → PNG", true, false},
      {40138, " ↓1曲ごとに抽出↓", false, true},
      {40002, "バージョン情報(&V)", false, false},
      {40181, "家路を急ぐ人々", false, false},
      {40187, "Day Break(Full Ver)", false, false},
  };
  for (const auto& r : rows) {
    const menu_node* found = nullptr;
    for (const auto& n : qm::qm_menu())
      if (n.kind == menu_node::item && n.id == r.id) {
        // The first match in menu order is the one tested, which matters for 40138 and 40251, as
        // both stand in the menu twice.
        found = &n;
        break;
      }
    // Ends the test here when the id isn't found, since the lines below dereference the pointer.
    ASSERT_NE(found, nullptr) << r.id;
    EXPECT_EQ(found->label, r.label) << r.id;
    EXPECT_EQ(found->grayed, r.grayed) << r.id;
    EXPECT_EQ(found->inactive, r.inactive) << r.id;
    EXPECT_EQ(qm::menu_label(r.id), r.label);
  }
  // An id that isn't in the menu yields an empty label rather than an error.
  EXPECT_EQ(qm::menu_label(12345), "");
}

TEST(MenuData, EveryOneSongItemHasItsOwnTitle) {
  std::set<std::string> titles;
  // Both ends are included, so 19 ids are read. The set drops repeats, and a size of 19 means no
  // two titles are equal.
  for (int id = 40139; id <= 40157; ++id) {
    std::string label(qm::menu_label(id));
    EXPECT_FALSE(label.empty()) << id;
    titles.insert(label);
  }
  EXPECT_EQ(titles.size(), 19u);
}

TEST(MenuData, RowsParse) {
  // The fields are depth, kind, id, state and label. Six lines give five nodes because the comment
  // is skipped. Only the first four tabs separate fields: leading spaces and a later tab stay in
  // the label, while the carriage return before the newline is dropped.
  auto menu = qm::parse_menu_rows(
      "# comment\n"
      "0\tpopup\t0\tnormal\tFile\n"
      "1\titem\t7\tgrayed\t  spaced label\n"
      "1\tseparator\t0\tnormal\t\n"
      "1\titem\t8\tinactive\tx\ty\r\n"
      "0\titem\t9\tnormal\tQuit\n");
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[1].label, "  spaced label");
  EXPECT_TRUE(menu[1].grayed);
  EXPECT_EQ(menu[2].kind, menu_node::separator);
  EXPECT_EQ(menu[3].label, "x\ty");
  EXPECT_TRUE(menu[3].inactive);
  EXPECT_EQ(menu[4].depth, 0);
  EXPECT_EQ(menu[4].id, 9);
}

TEST(MenuData, MalformedRowsAreRefused) {
  const char* bad[] = {
      "0\tpopup\t0\tnormal\n",                            // four fields
      "0\tmenu\t0\tnormal\tx\n",                          // unknown kind
      "0\titem\t1\tbold\tx\n",                            // unknown state
      "0\titem\t-1\tnormal\tx\n",                         // negative id
      "0\titem\t99999999999\tnormal\tx\n",                // id out of range
      "0\titem\t1x\tnormal\tx\n",                         // trailing junk
      "1\titem\t1\tnormal\tx\n",                          // first row too deep
      "0\titem\t1\tnormal\tx\n1\titem\t2\tnormal\ty\n",   // below an item
      "0\tpopup\t0\tnormal\tx\n2\titem\t2\tnormal\ty\n",  // skips a level
  };
  // Each text is parsed on its own. A bare std::stoi error wouldn't pass, as its exceptions derive
  // from std::logic_error, so number faults must also surface as runtime_error.
  for (const char* text : bad) EXPECT_THROW(qm::parse_menu_rows(text), std::runtime_error) << text;
}

}  // namespace
